#pragma once

#include <string_view>
#include <vector>

#include "device/models/FBPModelRow.h"

// The framed-binary models, each one row of data.
namespace spectro::models {

// Every framed-binary row, in the order of the model tables (not the factory's order).
const std::vector<FBPModelRow>& fbpModelTable();
// The row whose device name is `name`; IllegalArgumentException when there is none.
const FBPModelRow& fbpModel(std::string_view name);

// Rows by name, for code that means one model.
const FBPModelRow& sts();
const FBPModelRow& qePro();
const FBPModelRow& spark();
const FBPModelRow& ventana();
const FBPModelRow& blaze();

// The rows of fbpModelTable, as pointers.
const std::vector<const FBPModelRow*>& fbpModelRows();

}  // namespace spectro::models
