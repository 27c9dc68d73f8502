// Drawing the timeline as SVG 1.1, readable without scripts or fonts of its own.
#include "tools/log/svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "tools/codes.h"

namespace {

constexpr size_t kMostBars = 2'000; // beyond, lanes show density
constexpr long long kMostBuckets = 1'000;
constexpr double kPlotWidth = 1100;
constexpr double kLabelWidth = 120;
constexpr double kTop = 54;
constexpr const char *kOkColour = "#3b75af";
constexpr const char *kFailedColour = "#d62728";
constexpr const char *kUnfinishedColour = "#9a9a9a";

uint64_t laneKey(const Call &call)
{
    return (static_cast<uint64_t>(call.processId.value_or(0)) << 32) | call.threadId.value_or(0);
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "14:07:09.120", or without the milliseconds.
std::string clock(long long time, bool milliseconds)
{
    std::string text = formatTraceTime(time).substr(11);
    return milliseconds ? text : text.substr(0, 8);
}

// A step of 1, 2 or 5 times a power of ten milliseconds giving about eight ticks.
long long tickStep(long long span)
{
    long long step = 1;
    for (;;) {
        for (long long factor : {1LL, 2LL, 5LL}) {
            if (span / (step * factor) <= 8)
                return step * factor;
        }
        step *= 10;
    }
}

} // namespace

void Timeline::widenBuckets()
{
    bucketMs *= 2;
    for (auto &[key, lane] : lanes) {
        std::map<long long, Bucket> merged;
        for (const auto &[index, bucket] : lane.buckets) {
            Bucket &into = merged[index >= 0 ? index / 2 : (index - 1) / 2];
            into.calls += bucket.calls;
            into.failed += bucket.failed;
            into.busyMs += bucket.busyMs;
        }
        lane.buckets = std::move(merged);
    }
    firstBucket = firstBucket >= 0 ? firstBucket / 2 : (firstBucket - 1) / 2;
    lastBucket = lastBucket >= 0 ? lastBucket / 2 : (lastBucket - 1) / 2;
}

void Timeline::addToBuckets(Lane &lane, long long start, long long end, bool failed)
{
    const auto index = [&](long long time) { return time >= 0 ? time / bucketMs : (time - bucketMs + 1) / bucketMs; };
    const bool first = lastBucket < firstBucket;
    while (std::max(lastBucket, index(end)) - std::min(first ? index(start) : firstBucket, index(start)) >=
           kMostBuckets) {
        widenBuckets();
    }
    firstBucket = first ? index(start) : std::min(firstBucket, index(start));
    lastBucket = first ? index(end) : std::max(lastBucket, index(end));
    Bucket &at = lane.buckets[index(start)];
    ++at.calls;
    if (failed)
        ++at.failed;
    for (long long i = index(start); i <= index(end); ++i) {
        const double from = std::max<double>(static_cast<double>(start), static_cast<double>(i * bucketMs));
        const double to = std::min<double>(static_cast<double>(end), static_cast<double>((i + 1) * bucketMs));
        lane.buckets[i].busyMs += std::max(0.0, to - from);
    }
}

void Timeline::add(const Call &call)
{
    if (!call.start) {
        ++unplacedCalls;
        return;
    }
    const long long start = *call.start;
    const std::optional<long long> duration = call.durationMs();
    const long long end = start + duration.value_or(0);
    earliest = placedCalls == 0 ? start : std::min(earliest, start);
    latest = placedCalls == 0 ? end : std::max(latest, end);
    ++placedCalls;
    Lane &lane = lanes[laneKey(call)];
    addToBuckets(lane, start, end, call.failed());
    if (!keepBars)
        return;
    if (static_cast<size_t>(placedCalls) > kMostBars) {
        keepBars = false;
        for (auto &[key, other] : lanes)
            std::vector<Bar>().swap(other.bars);
        std::vector<std::string>().swap(names);
        return;
    }
    auto name = std::find(names.begin(), names.end(), call.name);
    if (name == names.end())
        name = names.insert(names.end(), call.name);
    lane.bars.push_back({start, call.unfinished ? -1 : duration.value_or(0), call.code.value_or(0), call.failed(),
                         static_cast<uint32_t>(name - names.begin())});
}

bool Timeline::write(std::ostream &out) const
{
    if (placedCalls == 0)
        return false;
    const long long from = earliest;
    const long long to = std::max(latest, earliest + 1);
    const double scale = kPlotWidth / static_cast<double>(to - from);
    const auto x = [&](double time) { return kLabelWidth + (time - static_cast<double>(from)) * scale; };
    const size_t laneTotal = lanes.size();
    const double laneHeight = laneTotal <= 40 ? 18.0 : std::max(3.0, 720.0 / static_cast<double>(laneTotal));
    const double barHeight = std::max(2.0, laneHeight - 4);
    const double height = kTop + laneHeight * static_cast<double>(laneTotal) + 46;
    const double width = kLabelWidth + kPlotWidth + 20;
    const bool milliseconds = to - from < 10'000;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << number(width) << "\" height=\""
        << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
        << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
        << "<title>TUXANW64 calls from " << formatTraceTime(from) << " to " << formatTraceTime(to) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"8\" y=\"16\" font-size=\"13\">TUXANW64 calls, " << formatTraceTime(from) << " to "
        << clock(to, true) << ": " << placedCalls << " calls in " << laneTotal << " lanes"
        << (keepBars ? "" : " (density: darker is busier, red holds failures)") << "</text>\n";

    // Time axis.
    const long long step = tickStep(to - from);
    out << "<g class=\"axis\" stroke=\"#dddddd\">\n";
    for (long long tick = (from / step + 1) * step; tick <= to; tick += step) {
        out << "<line x1=\"" << number(x(static_cast<double>(tick))) << "\" y1=\"" << number(kTop - 6) << "\" x2=\""
            << number(x(static_cast<double>(tick))) << "\" y2=\""
            << number(kTop + laneHeight * static_cast<double>(laneTotal)) << "\"/>\n";
    }
    out << "</g>\n<g class=\"ticks\" fill=\"#555555\" text-anchor=\"middle\">\n";
    for (long long tick = (from / step + 1) * step; tick <= to; tick += step)
        out << "<text x=\"" << number(x(static_cast<double>(tick))) << "\" y=\"" << number(kTop - 10) << "\">"
            << clock(tick, milliseconds) << "</text>\n";
    out << "</g>\n";

    size_t row = 0;
    for (const auto &[key, lane] : lanes) {
        const double top = kTop + laneHeight * static_cast<double>(row++);
        const double barTop = top + (laneHeight - barHeight) / 2;
        char label[32];
        std::snprintf(label, sizeof label, "%lX:%lX", static_cast<unsigned long>(key >> 32),
                      static_cast<unsigned long>(key & 0xFFFFFFFFu));
        char id[40];
        std::snprintf(id, sizeof id, "lane-%lX-%lX", static_cast<unsigned long>(key >> 32),
                      static_cast<unsigned long>(key & 0xFFFFFFFFu));
        out << "<g class=\"lane\" id=\"" << id << "\">\n";
        if (row % 2 == 0)
            out << "<rect x=\"" << number(kLabelWidth) << "\" y=\"" << number(top) << "\" width=\""
                << number(kPlotWidth) << "\" height=\"" << number(laneHeight) << "\" fill=\"#f4f4f4\"/>\n";
        if (laneHeight >= 10)
            out << "<text x=\"8\" y=\"" << number(top + laneHeight / 2 + 4) << "\">" << label << "</text>\n";
        if (keepBars) {
            for (const Bar &bar : lane.bars) {
                const bool unfinished = bar.duration < 0;
                const double left = x(static_cast<double>(bar.start));
                const double right =
                    unfinished ? x(static_cast<double>(to)) : x(static_cast<double>(bar.start + bar.duration));
                const std::string &name = names[bar.name];
                out << "<rect class=\"call\" x=\"" << number(left) << "\" y=\"" << number(barTop) << "\" width=\""
                    << number(std::max(1.5, right - left)) << "\" height=\"" << number(barHeight) << "\" fill=\""
                    << (unfinished   ? kUnfinishedColour
                        : bar.failed ? kFailedColour
                                     : kOkColour)
                    << "\"><title>" << escaped(name) << ' '
                    << (unfinished ? std::string("unfinished")
                                   : codeHex(bar.code) + " " + std::string(describeCode(bar.code).name) + ", " +
                                         std::to_string(bar.duration) + " ms")
                    << ", " << formatTraceTime(bar.start) << ", " << label << "</title></rect>\n";
            }
        } else {
            for (const auto &[index, bucket] : lane.buckets) {
                if (bucket.calls == 0 && bucket.busyMs <= 0)
                    continue;
                const long long start = index * bucketMs;
                const double left = x(static_cast<double>(start));
                const double cell = std::max(1.0, static_cast<double>(bucketMs) * scale);
                const double busy = std::min(1.0, bucket.busyMs / static_cast<double>(bucketMs));
                out << "<rect class=\"density\" x=\"" << number(left) << "\" y=\"" << number(barTop) << "\" width=\""
                    << number(cell) << "\" height=\"" << number(barHeight) << "\" fill=\""
                    << (bucket.failed > 0 ? kFailedColour : kOkColour) << "\" fill-opacity=\""
                    << number(bucket.failed > 0 ? 0.85 : 0.2 + 0.8 * busy) << "\"><title>" << clock(start, true)
                    << " to " << clock(start + bucketMs, true) << ", " << label << ": " << bucket.calls
                    << " calls begun, " << bucket.failed << " failed, busy " << static_cast<int>(busy * 100)
                    << "%</title></rect>\n";
            }
        }
        out << "</g>\n";
    }

    const double legend = height - 18;
    const std::array<std::pair<const char *, const char *>, 3> keys{
        {{kOkColour, "code 0"}, {kFailedColour, "failed"}, {kUnfinishedColour, "unfinished"}}};
    out << "<g class=\"legend\">\n";
    double at = kLabelWidth;
    for (const auto &[colour, text] : keys) {
        out << "<rect x=\"" << number(at) << "\" y=\"" << number(legend - 9) << "\" width=\"12\" height=\"10\" fill=\""
            << colour << "\"/><text x=\"" << number(at + 16) << "\" y=\"" << number(legend) << "\">" << text
            << "</text>\n";
        at += 100;
    }
    out << "</g>\n</svg>\n";
    return true;
}
