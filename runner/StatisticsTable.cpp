/*
 * Turns the live statistics into the closing console table and into one error total. Both
 * functions list the object names first and then ask for the figures name by name, so samples
 * arriving in between can make the total differ from the printed rows.
 */
#include "runner/StatisticsTable.h"

#include "core/model/Statistics.h"
#include "base/Text.h"
#include "runner/RunnerTexts.h"

#include <algorithm>
#include <cstdio>

namespace ostrel::runner {

std::string formatStatisticsTable(Statistics& statistics)
{
    std::string table = "\n" + std::string(TABLE_TITLE) + "\n\n";
    const std::vector<std::wstring> names = statistics.getObjectNames();
    std::size_t width = MIN_NAME_WIDTH;
    for (const auto& name : names)
        width = std::max(width, name.size());
    width = std::min(width, MAX_NAME_WIDTH);

    table += TABLE_URL;
    // At least 13 blanks: the width is 16 or more and the title takes 3.
    table.append(width - TABLE_URL.size(), ' ');
    table += TABLE_COLUMNS;
    table.append(RULE_WIDTH, '-');
    table += "\n";
    for (const auto& name : names) {
        if (name.size() > MAX_PRINTED_NAME) {
            // A name of 1200 characters keeps 997 and gains the three dots. Cutting before the
            // conversion keeps UTF-8 sequences whole.
            table += toUtf8(std::wstring_view(name).substr(0, MAX_PRINTED_NAME - CUT_NAME_END.size()));
            table += CUT_NAME_END;
        } else {
            table += toUtf8(name);
        }
        // Without this test the unsigned difference would wrap for names wider than the column.
        if (name.size() < width)
            table.append(width - name.size(), ' ');
        const Statistics::Figures figures = statistics.getFigures(name);
        char row[512]; // holds even the widest double "%5.0f" gives
        std::snprintf(row, sizeof row, TABLE_ROW_FORMAT.data(), figures.averageTime, figures.responses, figures.errors);
        table += row;
    }
    return table;
}

long countErrors(Statistics& statistics)
{
    long errors = 0;
    for (const auto& name : statistics.getObjectNames())
        errors += static_cast<long>(statistics.getFigures(name).errors);
    return errors;
}

} // namespace ostrel::runner
