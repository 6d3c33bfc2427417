// Measures the program against its baselines in one run and prints one table; with --csv
// it also writes the table as CSV. Always exits 0 after a full measurement, over budget or
// not: it is a measurement, not a gate. With --require-all it exits 1 when a figure could
// not be measured at all (the test run's check that the benchmarks work).
//
//   tavilo_bench.exe [--quick] [--csv PATH] [--require-all] [--only N,N,...]
//
// --only measures the figures named by their numbers (9: the region's growth; 10 and 11: the
// automatic mode's) and leaves the
// other rows empty, for a look at one figure while working on it.
#include "Bench.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <algorithm>

namespace bench {

double Row::Ratio() const {
    // A zero baseline has no quotient: something against nothing is infinite and over any finite
    // budget, while zero against zero counts as even, 1.0. Otherwise 3 ms against 2 ms gives 1.5.
    return baseline > 0 ? ours / baseline : (ours > 0 ? INFINITY : 1.0);
}

// The measured test matters because a row without numbers holds zero for both values, so its ratio
// would be 1.0 and could pass.
bool Row::Within() const {
    return measured && Ratio() <= budget && extraWithin;
}

// Takes its own copy, since sorting would otherwise reorder the caller's samples. An even count
// averages the two middle values: 4, 1, 3, 2 gives 2.5. No samples give 0.
double Median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    size_t mid = samples.size() / 2;
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

double NowMs() {
    // The counter's frequency is fixed while the system runs, so one query on the first call
    // serves the whole run.
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    // Converting to double before multiplying by 1000 avoids integer overflow on a large count.
    // Only differences between two calls mean anything as durations.
    return static_cast<double>(now.QuadPart) * 1000.0 / frequency;
}

// Text beyond 511 characters is cut off. The arguments pass through C varargs, so a std::string
// must be given as c_str().
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

} // namespace bench

namespace {

using bench::Format;
using bench::Row;

// Keeps small values readable and large ones short: 123.456 becomes 123.5, 2.5 becomes 2.500 and
// 0.01234 becomes 0.0123.
std::string Number(double value) {
    if (std::isinf(value))
        return "inf";
    return Format(value >= 100 ? "%.1f" : value >= 1 ? "%.3f" : "%.4f", value);
}

void PrintTable(const bench::Report& report) {
    std::printf("%-52s %14s %14s %8s %8s %7s\n", "figure", "ours", "baseline", "ratio", "budget",
                "within");
    for (const Row& row : report.rows) {
        if (!row.measured) {
            std::printf("%-52s %14s %14s %8s %8s %7s\n", row.figure.c_str(), "-", "-", "-",
                        ("<= " + Format("%.2f", row.budget)).c_str(), "no");
            std::printf("    not measured: %s\n", row.note.c_str());
            continue;
        }
        std::printf("%-52s %14s %14s %8s %8s %7s\n", row.figure.c_str(),
                    (Number(row.ours) + " " + row.unit).c_str(),
                    (Number(row.baseline) + " " + row.unit).c_str(), Number(row.Ratio()).c_str(),
                    ("<= " + Format("%.2f", row.budget)).c_str(), row.Within() ? "yes" : "no");
        if (!row.note.empty())
            std::printf("    %s\n", row.note.c_str());
    }
    if (!report.notes.empty())
        std::printf("\n");
    for (const std::string& note : report.notes)
        std::printf("%s\n", note.c_str());
    // Pushes the table out before the CSV is attempted, so it is already there if that step
    // reports an error.
    std::fflush(stdout);
}

bool WriteCsv(const std::wstring& path, const bench::Report& report) {
    std::string text = "figure,ours,baseline,ratio,budget,within\n";
    for (const Row& row : report.rows) {
        // The separators are written unquoted, so a comma in the figure or the unit would shift
        // the columns after it. An unmeasured row keeps three empty fields, which leaves budget
        // and within under their headings.
        text += row.figure + " (" + row.unit + "),";
        if (row.measured)
            text += Format("%.6g,%.6g,%.6g,", row.ours, row.baseline, row.Ratio());
        else
            text += ",,,";
        text += Format("%.6g,", row.budget) + (row.Within() ? "yes" : "no") + "\n";
    }
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    // A short write counts as failure too.
    return ok && written == text.size();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    bench::Options options;
    std::wstring csv;
    bool requireAll = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--quick")
            options.quick = true;
        else if (arg == L"--require-all")
            requireAll = true;
        else if (arg == L"--csv" && i + 1 < argc)
            csv = argv[++i];
        else if (arg == L"--only" && i + 1 < argc) {
            // Clears the default of all figures, so a later --only replaces an earlier one.
            options.figures = 0;
            unsigned number = 0;
            // Any character that is not a digit ends a number, and so does the terminating zero,
            // which is handled before the loop breaks so that the last number counts. "1,10" sets
            // bits 1 and 10, giving 0x402.
            for (const wchar_t* p = argv[++i];; ++p) {
                if (*p >= L'0' && *p <= L'9') {
                    number = number * 10 + static_cast<unsigned>(*p - L'0');
                    continue;
                }
                // Drops the 0 left by an empty field, as in "1,,2", and keeps the shift within the
                // mask's width.
                if (number >= 1 && number <= bench::kLastFigure)
                    options.figures |= 1u << number;
                number = 0;
                if (*p == L'\0')
                    break;
            }
        } else {
            std::fprintf(
                stderr,
                "usage: tavilo_bench [--quick] [--csv PATH] [--require-all] [--only N,N,...]\n");
            return 2;
        }
    }
    wchar_t self[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    options.binDir.assign(self, length);
    // Cuts from the last separator on, so binDir has no trailing backslash; code that builds a
    // path from it adds its own.
    options.binDir.erase(options.binDir.find_last_of(L"\\/"));

    bench::Report report;
    bench::MeasureResidentFigures(options, report);
    bench::MeasureDrawingFigures(options, report);
    PrintTable(report);

    if (!csv.empty() && !WriteCsv(csv, report)) {
        std::fprintf(stderr, "cannot write %ls\n", csv.c_str());
        return 1;
    }
    // Resident figures left out by --only are reported as unmeasured rows, so combining the two
    // options then exits 1.
    if (requireAll)
        for (const Row& row : report.rows)
            if (!row.measured)
                return 1;
    return 0;
}
