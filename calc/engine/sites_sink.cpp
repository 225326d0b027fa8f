/*
 * Picks the elevations and temperatures at a list of sites out of a whole grid's run and writes
 * them as one CSV table. Create numbers the sites' cells in reading order; the source from Watch()
 * and WriteValues() then fill the shared SiteCells as the blocks pass. Finish() must come after
 * the last block, since it counts the sites and writes the table from those cells, and Commit()
 * then puts the file in place. A NaN temperature marks a no-data cell throughout.
 */
#include "calc/engine/sites_sink.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "calc/engine/site_elevations.h"
#include "calc/model/month_names.h"
#include "calc/numbers/number_form.h"

namespace zorvale {
namespace {

// A field as a CSV reader gets it back: in quotes when it holds a comma, a quote or a line
// end, has blanks at either end (which a reader trims), or would start a comment line.
void AppendField(std::string& line, const std::string& field, bool first) {
    // The field 5" pipe is written as "5"" pipe". A leading # matters only in the first field of a
    // line, and an empty field stays bare.
    const bool quoted = field.find_first_of(",\"\r\n") != field.npos ||
                        (!field.empty() && (field.front() == ' ' || field.front() == '\t' ||
                                            field.back() == ' ' || field.back() == '\t')) ||
                        (first && !field.empty() && field.front() == '#');
    if (!first) line += ',';
    if (!quoted) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A temperature as its month's ESRI ASCII grid writes it, without the sign position's blank
// and the blank after it.
std::string TemperatureText(float value) {
    std::string text = NumberDisplayForm(value);
    // The last character is the blank after the number, so it goes without a test; the first goes
    // only when it is a blank, which keeps a minus sign.
    text.pop_back();
    if (text.front() == ' ') text.erase(0, 1);
    return text;
}

}  // namespace

std::string MonthColumn(float month) {
    // A whole month gives the first three letters of its name, so 7 gives "jul". For 6.5 the cast
    // gives 6, which differs, so 0 is looked up instead; an empty name then leads to "month 6.5".
    const auto whole = static_cast<int>(month);
    const std::string_view name = MonthName(static_cast<float>(whole) == month ? whole : 0);
    if (name.empty()) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, month);
        return "month " + std::string(text, written.ptr);
    }
    std::string column(name.substr(0, 3));
    column[0] = static_cast<char>(column[0] - 'A' + 'a');
    return column;
}

std::unique_ptr<SitesSink> SitesSink::Create(const std::string& target, SitesTable sites,
                                             const std::vector<SitePlace>& places,
                                             std::uint64_t columns,
                                             std::vector<std::string> monthColumns,
                                             std::string& error) {
    std::unique_ptr<SitesSink> sink(new SitesSink);
    sink->file_ = OutputSet::Create({target}, error, "the table of the sites' temperatures");
    if (!sink->file_) return nullptr;
    std::vector<std::optional<std::uint64_t>> cellOfSite;
    for (const SitePlace& place : places) {
        if (place.cell) {
            // With 10 columns, row 2 and column 3 (both from 0) make cell 23, the place of its
            // value in reading order.
            cellOfSite.emplace_back(place.cell->row * columns + place.cell->column);
        } else {
            // An empty entry keeps this list in step with the sites, so that slotOfSite(i) still
            // answers for site i.
            cellOfSite.emplace_back();
        }
    }
    sink->cells_ = std::make_unique<SiteCells>(cellOfSite, monthColumns.size());
    sink->sites_ = std::move(sites);
    sink->places_ = places;
    sink->written_.assign(monthColumns.size(), 0);
    sink->next_.assign(monthColumns.size(), 0);
    sink->monthColumns_ = std::move(monthColumns);
    return sink;
}

std::unique_ptr<ElevationSource> SitesSink::Watch(std::unique_ptr<ElevationSource> source) {
    return std::make_unique<SiteElevations>(std::move(source), *cells_);
}

float SitesSink::noDataValue() const {
    return std::numeric_limits<float>::quiet_NaN();
}

// The values come without a position, so each month's blocks must arrive in order and without
// gaps. With 100 cells written and a block of 50, the wanted cell 120 is values[20], and cell 150
// waits for the next block. The next site cell only moves forward, which needs the wanted cells in
// ascending order.
bool SitesSink::WriteValues(std::size_t month, float* values, std::size_t count) {
    const std::vector<std::uint64_t>& wanted = cells_->cells();
    std::size_t& next = next_[month];
    const std::uint64_t first = written_[month];
    const std::uint64_t end = first + count;
    for (; next != wanted.size() && wanted[next] < end; ++next) {
        cells_->temperature(next, month) = values[wanted[next] - first];
    }
    written_[month] = end;
    return true;
}

std::string SitesSink::Table() const {
    std::string table;
    std::string line;
    bool first = true;
    const auto field = [&](const std::string& text) {
        AppendField(line, text, first);
        first = false;
    };
    const auto endLine = [&] {
        table += line;
        table += '\n';
        line.clear();
        first = true;
    };
    for (const std::string& name : sites_.header) field(name);
    for (const char* name : {"row", "column", "elevation"}) field(name);
    for (const std::string& name : monthColumns_) field(name);
    field("note");
    endLine();
    for (std::size_t i = 0; i < sites_.sites.size(); ++i) {
        for (const std::string& text : sites_.sites[i].fields) field(text);
        const SitePlace& place = places_[i];
        const std::size_t slot = cells_->slotOfSite(i);
        if (!place.cell || slot == SiteCells::kOutside) {
            // Three blanks for row, column and elevation and one per month keep the note under its
            // heading.
            for (std::size_t k = 0; k < 3 + monthColumns_.size(); ++k) field("");
            field(place.note);
            endLine();
            continue;
        }
        field(std::to_string(place.cell->row + 1));
        field(std::to_string(place.cell->column + 1));
        field(cells_->elevation(slot));
        // A no-data cell has the same value in every month.
        const bool noData = !monthColumns_.empty() && std::isnan(cells_->temperature(slot, 0));
        for (std::size_t month = 0; month < monthColumns_.size(); ++month) {
            field(noData ? std::string() : TemperatureText(cells_->temperature(slot, month)));
        }
        field(noData ? "no-data cell" : "");
        endLine();
    }
    return table;
}

bool SitesSink::Finish() {
    count_ = {};
    for (std::size_t i = 0; i < sites_.sites.size(); ++i) {
        ++count_.sites;
        const std::size_t slot = cells_->slotOfSite(i);
        // Tested first, because an unconverted site has no cell either and would otherwise count
        // as outside.
        if (places_[i].unconverted) {
            ++count_.unconverted;
        } else if (slot == SiteCells::kOutside) {
            ++count_.outside;
        } else if (!monthColumns_.empty() && std::isnan(cells_->temperature(slot, 0))) {
            ++count_.noData;
        }
    }
    const std::string table = Table();
    OutputFile& file = (*file_)[0];
    if (file.Write(table.data(), table.size())) return true;
    error_ = file.error();
    return false;
}

bool SitesSink::Commit(std::vector<std::string>& replaced) {
    const bool committed = file_->Commit();
    // Taken over before the result is looked at, so the caller learns of replaced files even when
    // the commit fails.
    replaced.insert(replaced.end(), file_->replaced().begin(), file_->replaced().end());
    if (!committed) error_ = file_->error();
    return committed;
}

}  // namespace zorvale
