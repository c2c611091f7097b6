// Writes what the Python module's tests need to know of every model, from the library's model
// rows: its name, the saturation level against which the host rescales its words (null: taken
// as they are), and whether its bursts come through the raw pipes, which give the words without
// that rescaling.
//
//   python_model_facts FILE

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "support/ModelWords.h"

int main(int argc, char** argv) {
    using spectro::BurstSource;
    if (argc != 2) {
        std::cerr << "usage: python_model_facts FILE\n";
        return 2;
    }
    nlohmann::json models = nlohmann::json::array();
    const auto level = [](std::optional<double> against) {
        return against ? nlohmann::json(*against) : nlohmann::json(nullptr);
    };
    for (const spectro::LegacyModelRow* row : spectro::models::legacyModelRows())
        models.push_back({{"name", row->name},
                          {"rescaledAgainst", level(spectro::test::rescaledAgainst(*row))},
                          {"rawPipeBurst", row->burst != BurstSource::SpectrometerFeature}});
    for (const spectro::FBPModelRow* row : spectro::models::fbpModelRows())
        models.push_back({{"name", row->name},
                          {"rescaledAgainst", level(spectro::test::rescaledAgainst(*row))},
                          {"rawPipeBurst", false}});
    std::ofstream out(argv[1]);
    out << models.dump(1) << '\n';
    return out ? 0 : 1;
}
