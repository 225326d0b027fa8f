#include "gis/output_driver.h"

#include <cpl_string.h>
#include <gdal_priv.h>

#include <sstream>

#include "gis/gdal_messages.h"

namespace zorvale {
namespace {

const char* Item(GDALDriver& driver, const char* key) {
    const char* value = driver.GetMetadataItem(key);
    return value != nullptr ? value : "";
}

bool Has(GDALDriver& driver, const char* capability) {
    const char* value = driver.GetMetadataItem(capability);
    return value != nullptr && CPLTestBool(value);
}

// The cell types the driver says it creates, or none when it does not say (XYZ, ZMap, ...:
// those write the values as text, floats included).
std::optional<std::vector<std::string>> CreationTypes(GDALDriver& driver) {
    std::istringstream types(Item(driver, GDAL_DMD_CREATIONDATATYPES));
    std::vector<std::string> list;
    for (std::string type; types >> type;) list.push_back(type);
    if (list.empty()) return std::nullopt;
    return list;
}

// GDAL's in-memory raster keeps its grid in the process, and a driver with a connection
// prefix (NGW:, ...) sends it to a database or a web service; neither leaves anything at --out.
// Every other driver that writes, writes files, through GDAL's file layer or its own library.
bool WritesAFile(GDALDriver& driver) {
    return !EQUAL(driver.GetDescription(), "MEM") &&
           *Item(driver, GDAL_DMD_CONNECTION_PREFIX) == '\0';
}

}  // namespace

std::optional<std::string> OutputDriverRefusal(const std::string& target, const std::string& driver,
                                               const std::vector<std::string>& creationOptions) {
    StartGdal();
    const std::string name = driver.empty() ? "GTiff" : driver;
    GDALDriver* found = GetGDALDriverManager()->GetDriverByName(name.c_str());
    if (found == nullptr || !Has(*found, GDAL_DCAP_RASTER)) {
        return target + ": GDAL has no raster format named '" + name + "'";
    }
    if (!Has(*found, GDAL_DCAP_CREATE) && !Has(*found, GDAL_DCAP_CREATECOPY)) {
        return target + ": GDAL's " + name + " format can be read but not written";
    }
    if (const auto types = CreationTypes(*found)) {
        bool float32 = false;
        std::string shown;
        for (const std::string& type : *types) {
            float32 = float32 || type == "Float32";
            shown += (shown.empty() ? "" : ", ") + type;
        }
        if (!float32) {
            return target + ": GDAL's " + name +
                   " format cannot hold the temperatures: its cells are " + shown + ", not Float32";
        }
    }
    if (!WritesAFile(*found)) {
        return target + ": GDAL's " + name + " format writes no file (" +
               Item(*found, GDAL_DMD_LONGNAME) + "); choose one that does, such as GTiff";
    }
    CPLStringList options;
    for (const std::string& option : creationOptions) options.AddString(option.c_str());
    GdalMessages messages;
    if (!GDALValidateCreationOptions(found, options.List())) {
        return target + ": cannot create the temperature grid: " +
               messages.Reason(messages.warning().empty() ? "GDAL refuses the creation options"
                                                          : messages.warning());
    }
    return std::nullopt;
}

}  // namespace zorvale
