// The benchmark driver's shared pieces: the table's rows, timing, and what a figure group
// needs to know about the run.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Figures are numbered from 1; 9 is the region's growth, printed below the table.
inline constexpr unsigned kLastFigure = 11;

struct Options {
    bool quick = false; // one short pass of everything: checks that the benchmarks run
    std::wstring binDir;
    unsigned figures = ~0u; // bit n: figure n is measured (the region's growth is bit 9)

    bool Wants(int figure) const { return (figures >> figure) & 1u; }
};

// How many samples or seconds a figure takes: the full count, or the quick one.
inline int Count(const Options& options, int full, int quick) {
    return options.quick ? quick : full;
}

struct Row {
    Row() = default;
    Row(std::string figureName, std::string unitName, double largestRatio)
        : figure(std::move(figureName)), unit(std::move(unitName)), budget(largestRatio) {}

    std::string figure; // no commas: it is also the CSV's first field
    std::string unit;   // of `ours` and `baseline`
    double budget = 0;  // the largest ratio within budget
    bool measured = false;
    double ours = 0;
    double baseline = 0;
    std::string note; // why a figure has no numbers, or what else was seen

    double Ratio() const;
    bool Within() const;
    // Extra condition besides the ratio (figure 4's idle timer); true when there is none.
    bool extraWithin = true;
};

// Lines printed after the table, in the order they were added.
struct Report {
    std::vector<Row> rows;
    std::vector<std::string> notes;
};

double Median(std::vector<double> samples);

// A high-resolution clock in milliseconds.
double NowMs();

// Figure groups. Each appends its rows (measured or with a note saying why not).
void MeasureResidentFigures(const Options& options, Report& report);
void MeasureDrawingFigures(const Options& options, Report& report);

std::string Format(const char* format, ...);

} // namespace bench
