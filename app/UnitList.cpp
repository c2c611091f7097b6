/*
 * Builds a listing of attached units by opening each facade slot in turn, reading what the unit
 * reports and closing it again. It then renders that listing as an aligned text table or as JSON.
 * listUnits fills both parts of UnitListing: opened units in slot order, and open failures, which
 * are read once every slot was tried. The two renderers only read the listing.
 */
#include "app/UnitList.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/Discovery.h"
#include "device/buses/usb/platform/USBDeviceTable.h"

namespace quillfen {

using spectro::SpectroWrapper;

UnitListing listUnits(SpectroWrapper& facade) {
    UnitListing listing;
    // The bus location of slot n is taken from entry n of this list; a slot past its end keeps an
    // empty location.
    const auto attached = facade.listAttachedSpectrometers();
    for (int slot = 0; slot < SpectroWrapper::SLOT_COUNT; ++slot) {
        int code = 0;
        facade.openSpectrometer(slot, &code);
        // A slot that fails to open is skipped, so the listed indexes can have gaps.
        if (code != 0) continue;
        ListedUnit unit;
        unit.index = slot;
        char model[SpectroWrapper::MODEL_NAME_BUFFER] = {};
        facade.getModelName(slot, &code, model);
        // A failed model read leaves the model empty instead of keeping the buffer's contents.
        unit.model = code == 0 ? model : "";
        unit.serialNumber = readSerialNumber(facade, slot, &code);
        if (static_cast<std::size_t>(slot) < attached.size())
            unit.where = attached[static_cast<std::size_t>(slot)].where;
        unit.firmware = facade.getFWversion(slot, &code);
        // -1 is shown as missing by both renderers: "-" in the table, null in JSON.
        if (code != 0) unit.firmware = -1;
        // The codes of these reads are not checked; a negative result is clamped to 0.
        unit.pixels = std::max(facade.getSpectrumLength(slot, &code), 0);
        unit.minimumIntegrationTime_us =
            std::max(facade.getMinIntegrationTimeMicros(slot, &code), 0);
        unit.maximumIntegrationTime_us =
            std::max(facade.getMaxIntegrationTimeMicros(slot, &code), 0);
        facade.closeSpectrometer(slot, &code);
        listing.units.push_back(std::move(unit));
    }
    // Units seen but not opened go to listing.unopened instead of units.
    for (const auto& failure : spectro::takeUsbOpenFailures())
        listing.unopened.push_back({failure.where, failure.error});
    return listing;
}

namespace {

std::string padded(const std::string& text, std::size_t width) {
    // Text already as wide as `width` or wider comes back whole, not cut.
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string unitTable(const UnitListing& listing) {
    std::vector<std::vector<std::string>> rows = {
        {"index", "model", "serial", "bus", "firmware", "pixels", "integration time (us)"}};
    for (const ListedUnit& unit : listing.units)
        rows.push_back({std::to_string(unit.index), unit.model, unit.serialNumber, unit.where,
                        unit.firmware < 0 ? "-" : std::to_string(unit.firmware),
                        std::to_string(unit.pixels),
                        std::to_string(unit.minimumIntegrationTime_us) + " to " +
                            std::to_string(unit.maximumIntegrationTime_us)});
    std::string text;
    if (listing.units.empty()) {
        text = "No spectrometers found.\n";
    } else {
        // Each width is the longest cell in its column, header included. For example, "model" (5)
        // and "HR2000PLUS" (10) give 10, and padded() adds a two-space gap.
        std::vector<std::size_t> widths(rows.front().size(), 0);
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        for (const auto& row : rows) {
            std::string line;
            for (std::size_t c = 0; c < row.size(); ++c)
                line += c + 1 < row.size() ? padded(row[c], widths[c] + 2) : row[c];
            text += line + "\n";
        }
    }
    for (const UnopenedUnit& unit : listing.unopened)
        text += cannotBeOpenedLine(unit.where, unit.reason) + "\n";
    return text;
}

std::string unitJson(const UnitListing& listing) {
    nlohmann::json units = nlohmann::json::array();
    for (const ListedUnit& unit : listing.units)
        units.push_back(nlohmann::json{
            {"index", unit.index},
            {"model", unit.model},
            {"serial", unit.serialNumber},
            {"bus", unit.where},
            {"firmware", unit.firmware < 0 ? nlohmann::json() : nlohmann::json(unit.firmware)},
            {"pixels", unit.pixels},
            {"integration_time_us",
             {unit.minimumIntegrationTime_us, unit.maximumIntegrationTime_us}}});
    nlohmann::json unopened = nlohmann::json::array();
    for (const UnopenedUnit& unit : listing.unopened)
        unopened.push_back(nlohmann::json{{"bus", unit.where}, {"reason", unit.reason}});
    // With replace, invalid UTF-8 in a device string becomes U+FFFD instead of making dump throw.
    return nlohmann::json{{"units", units}, {"not_opened", unopened}}.dump(
               2, ' ', false, nlohmann::json::error_handler_t::replace) +
           "\n";
}

}  // namespace quillfen
