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
constexpr double kTop = 66; // room above the lanes for the axis, the breaks and the rotations
constexpr const char *kOkColour = "#3b75af";
constexpr const char *kFailedColour = "#d62728";
constexpr const char *kUnfinishedColour = "#9a9a9a";
constexpr size_t kMostFailureLabels = 2'000;
// An idle stretch (no call under way) of at least this long, and of a few
// buckets, is cut to a break of kBreakWidth; the longest kMostBreaks are.
constexpr long long kIdleMs = 1'000;
constexpr size_t kMostBreaks = 12;
constexpr double kBreakWidth = 18;
constexpr double kLegendEntryWidth = 230;
// A failed call is at least this wide, and outlined by a stroke that keeps
// its width on screen whatever the zoom.
constexpr double kFailedWidth = 5;
constexpr const char *kRotationColour = "#8c564b";
constexpr size_t kMostFiles = 64;

// One lane per thread of a process: the process id goes in the upper 32 bits and the thread id in
// the lower, and write takes them apart again for the label. An absent id counts as 0.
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
            // The cast matters where char is signed: a byte of a UTF-8 sequence, 0x80 or above,
            // would be negative and turn into a space. Control characters do become spaces, tabs
            // and line ends included, since XML 1.0 forbids most of them.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// Rounds to one decimal. Opacities pass through here as well as coordinates, so they come in steps
// of 0.1.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "14:07:09.120", or without the milliseconds.
std::string clock(long long time, bool milliseconds)
{
    // Skips the 11 characters of the date and the space after it, then keeps 8 for "14:07:09".
    // Both offsets depend on the layout formatTraceTime writes.
    std::string text = formatTraceTime(time).substr(11);
    return milliseconds ? text : text.substr(0, 8);
}

// A step of 1, 2 or 5 times a power of ten milliseconds giving about eight ticks.
long long tickStep(long long span)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on, and takes the first that goes at most eight times into
    // the span. For 30000 ms, 2000 goes 15 times and 5000 six times, so the step is 5000.
    long long step = 1;
    for (;;) {
        for (long long factor : {1LL, 2LL, 5LL}) {
            if (span / (step * factor) <= 8)
                return step * factor;
        }
        step *= 10;
    }
}

// "58 s", "3 min 5 s", "2 h 10 min": the length of an idle stretch.
std::string idleText(long long ms)
{
    // Seconds are cut, not rounded, so 58900 ms reads "58 s". 185 s gives 185 / 60 = 3 min and 185
    // % 60 = 5 s; from an hour on the seconds are left out.
    const long long seconds = ms / 1000;
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

// Trace time to x, with the idle stretches cut to breaks: the picture's
// width goes to the times when calls were under way.
class TimeAxis {
public:
    using Gap = IdleStretch;
    // Expects the gaps in order of time, not overlapping, not empty and inside from..to, as
    // idleStretches returns them: x walks them in that order and divides by their length.
    TimeAxis(long long from, long long to, std::vector<Gap> gaps, double left, double width)
        : from(from), to(to), gaps(std::move(gaps)), left(left)
    {
        long long shown = to - from;
        // The parameter gaps hides the member and has been moved from, so the member must be named
        // through this.
        for (const Gap &gap : this->gaps)
            shown -= gap.to - gap.from;
        // What the breaks leave of the width is shared among the milliseconds shown. From 0 to
        // 100000 with one gap from 20000 to 80000, 40000 ms are shown on 1100 - 18 = 1082 units,
        // about 0.027 per ms.
        scale = (width - kBreakWidth * static_cast<double>(this->gaps.size())) / static_cast<double>(std::max(1LL, shown));
    }
    // Adds up what lies before the time: each shown stretch at scale, and kBreakWidth for each gap
    // passed. In the constructor's example with left at 120, 20000 falls at 661, 50000 halfway
    // through the break at 670, 80000 at 679 and 100000 at 1220, the right edge.
    double x(double time) const
    {
        double at = left;
        double since = static_cast<double>(from);
        for (const Gap &gap : gaps) {
            if (time < static_cast<double>(gap.from))
                break;
            at += (static_cast<double>(gap.from) - since) * scale;
            if (time < static_cast<double>(gap.to))
                return at + kBreakWidth * (time - static_cast<double>(gap.from)) / static_cast<double>(gap.to - gap.from);
            at += kBreakWidth;
            since = static_cast<double>(gap.to);
        }
        return at + (time - since) * scale;
    }
    // The time shown in the picture, idle stretches left out.
    long long shownSpan() const
    {
        long long shown = to - from;
        for (const Gap &gap : gaps)
            shown -= gap.to - gap.from;
        return std::max(1LL, shown);
    }
    // Both ends count as outside, so a tick right on the edge of a break is still drawn.
    bool inGap(long long time) const
    {
        return std::any_of(gaps.begin(), gaps.end(), [&](const Gap &g) { return time > g.from && time < g.to; });
    }
    const std::vector<Gap> &breaks() const { return gaps; }
    double perMs() const { return scale; }

private:
    long long from, to;
    std::vector<Gap> gaps;
    double left;
    double scale = 1;
};

} // namespace

// Doubles the bucket width and joins the buckets in pairs; no count is lost, since buckets start
// at multiples of their width. Indexes are halved rounding down: plain division rounds towards 0
// and would put -1 into bucket 0 beside 0 and 1, whereas (-1 - 1) / 2 and (-2 - 1) / 2 both give
// -1.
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
    // Rounds down for times before 0 as well: with 10 ms buckets, -1 gives -10 / 10 = -1. bucketMs
    // is read anew each time, so the indexes follow when widenBuckets changes it.
    const auto index = [&](long long time) { return time >= 0 ? time / bucketMs : (time - bucketMs + 1) / bucketMs; };
    // A last bucket below the first means none has been used yet; both ends are then taken from
    // this call.
    const bool first = lastBucket < firstBucket;
    // Widening must come before a bucket is touched, as it changes the index of a time. Afterwards
    // the first and last bucket lie less than kMostBuckets apart, so the loop below runs at most
    // 1000 times however long the call is.
    while (std::max(lastBucket, index(end)) - std::min(first ? index(start) : firstBucket, index(start)) >=
           kMostBuckets) {
        widenBuckets();
    }
    firstBucket = first ? index(start) : std::min(firstBucket, index(start));
    lastBucket = first ? index(end) : std::max(lastBucket, index(end));
    // The call and its failure are counted only in the bucket where it starts; its time is spread
    // over the buckets it crosses.
    Bucket &at = lane.buckets[index(start)];
    ++at.calls;
    if (failed)
        ++at.failed;
    // With 10 ms buckets a call from 5 to 20 adds 5 ms to bucket 0, 10 ms to bucket 1 and 0 ms to
    // bucket 2, which its end just touches. idleStretches and write pass over an entry that holds
    // no more than that.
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
    if (call.file) {
        auto known = std::find_if(files.begin(), files.end(), [&](const FileStart &f) { return f.name == *call.file; });
        if (known == files.end() && files.size() < kMostFiles)
            files.push_back({*call.file, start});
        else if (known != files.end())
            known->start = std::min(known->start, start);
    }
    const long long end = start + duration.value_or(0);
    earliest = placedCalls == 0 ? start : std::min(earliest, start);
    latest = placedCalls == 0 ? end : std::max(latest, end);
    ++placedCalls;
    Lane &lane = lanes[laneKey(call)];
    addToBuckets(lane, start, end, call.failed());
    if (!call.unfinished && call.code)
        ++codes[*call.code];
    if (call.failed()) {
        if (failures.size() < kMostFailureLabels)
            failures.push_back({start, *call.code, laneKey(call)});
        else
            ++failuresUnlabelled;
    }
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

// Looks at all lanes together, since a stretch is idle only when no thread has a call in it. The
// result is limited to from..to, the ends of the picture.
std::vector<IdleStretch> Timeline::idleStretches(long long from, long long to) const
{
    // The buckets in which some call was under way, on any lane.
    const long long count = lastBucket - firstBucket + 1;
    std::vector<bool> busy(static_cast<size_t>(std::max(0LL, count)), false);
    for (const auto &[key, lane] : lanes)
        for (const auto &[index, bucket] : lane.buckets)
            if ((bucket.calls > 0 || bucket.busyMs > 0) && index >= firstBucket && index <= lastBucket)
                busy[static_cast<size_t>(index - firstBucket)] = true;
    std::vector<IdleStretch> gaps;
    for (long long i = 0; i < count;) {
        if (busy[static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        long long j = i;
        while (j < count && !busy[static_cast<size_t>(j)])
            ++j;
        const long long gapFrom = std::max(from, (firstBucket + i) * bucketMs);
        const long long gapTo = std::min(to, (firstBucket + j) * bucketMs);
        // Both limits count: three idle buckets of 100 ms make 300 ms, too short to cut, while ten
        // make the full second. With 1000 ms buckets a single idle one would last long enough, but
        // three are asked for.
        if (j - i >= 3 && gapTo - gapFrom >= kIdleMs)
            gaps.push_back({gapFrom, gapTo});
        i = j;
    }
    // The longest come first so that resize drops the shortest; the second sort restores the order
    // of time, which TimeAxis needs.
    std::sort(gaps.begin(), gaps.end(), [](const IdleStretch &a, const IdleStretch &b) { return a.to - a.from > b.to - b.from; });
    if (gaps.size() > kMostBreaks)
        gaps.resize(kMostBreaks);
    std::sort(gaps.begin(), gaps.end(), [](const IdleStretch &a, const IdleStretch &b) { return a.from < b.from; });
    return gaps;
}

bool Timeline::write(std::ostream &out) const
{
    if (placedCalls == 0)
        return false;
    const long long from = earliest;
    const long long to = std::max(latest, earliest + 1);
    const TimeAxis axis(from, to, idleStretches(from, to), kLabelWidth, kPlotWidth);
    const auto x = [&](double time) { return axis.x(time); };
    const size_t laneTotal = lanes.size();
    const double laneHeight = laneTotal <= 40 ? 18.0 : std::max(3.0, 720.0 / static_cast<double>(laneTotal));
    const double barHeight = std::max(2.0, laneHeight - 4);
    const double width = kLabelWidth + kPlotWidth + 20;
    const size_t legendColumns = static_cast<size_t>((width - kLabelWidth) / kLegendEntryWidth);
    const size_t legendRows = (codes.size() + legendColumns - 1) / legendColumns;
    const double lanesBottom = kTop + laneHeight * static_cast<double>(laneTotal);
    const double height = lanesBottom + 46 + 16 * static_cast<double>(legendRows);
    const bool milliseconds = axis.shownSpan() < 10'000;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << number(width) << "\" height=\""
        << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
        << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
        << "<title>TUXANW64 calls from " << formatTraceTime(from) << " to " << formatTraceTime(to) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"8\" y=\"16\" font-size=\"13\">TUXANW64 calls, " << formatTraceTime(from) << " to "
        << clock(to, true) << ": " << placedCalls << " calls in " << laneTotal << " lanes"
        << (keepBars ? "" : " (density: darker is busier, red holds failures)")
        << (axis.breaks().empty() ? "" : "; idle stretches cut short at the breaks") << "</text>\n";

    // Time axis: ticks where calls were under way, a break for each idle stretch.
    const long long step = tickStep(axis.shownSpan());
    std::vector<long long> ticks;
    for (long long tick = (from / step + 1) * step; tick <= to; tick += step) {
        if (axis.inGap(tick)) {
            // Past the break, on the next multiple of the step.
            for (const TimeAxis::Gap &gap : axis.breaks())
                if (tick > gap.from && tick < gap.to)
                    tick = (gap.to / step) * step;
            continue;
        }
        ticks.push_back(tick);
    }
    out << "<g class=\"axis\" stroke=\"#dddddd\">\n";
    for (long long tick : ticks)
        out << "<line x1=\"" << number(x(static_cast<double>(tick))) << "\" y1=\"" << number(kTop - 6) << "\" x2=\""
            << number(x(static_cast<double>(tick))) << "\" y2=\"" << number(lanesBottom) << "\"/>\n";
    out << "</g>\n<g class=\"ticks\" fill=\"#555555\" text-anchor=\"middle\">\n";
    for (long long tick : ticks)
        out << "<text x=\"" << number(x(static_cast<double>(tick))) << "\" y=\"" << number(kTop - 10) << "\">"
            << clock(tick, milliseconds) << "</text>\n";
    out << "</g>\n";

    std::map<uint64_t, double> laneTops;
    size_t row = 0;
    for (const auto &[key, lane] : lanes) {
        const double top = kTop + laneHeight * static_cast<double>(row++);
        laneTops[key] = top;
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
                const bool failed = !unfinished && bar.failed;
                out << "<rect class=\"call" << (failed ? " failed" : "") << "\" x=\"" << number(left) << "\" y=\""
                    << number(barTop) << "\" width=\"" << number(std::max(failed ? kFailedWidth : 1.5, right - left))
                    << "\" height=\"" << number(barHeight) << "\" fill=\""
                    << (unfinished ? kUnfinishedColour
                        : failed   ? kFailedColour
                                   : kOkColour)
                    << (failed ? "\" stroke=\"" + std::string(kFailedColour) +
                                     "\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke"
                               : "")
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
                const double cell =
                    std::max(bucket.failed > 0 ? kFailedWidth : 1.0, x(static_cast<double>(start + bucketMs)) - left);
                const double busy = std::min(1.0, bucket.busyMs / static_cast<double>(bucketMs));
                out << "<rect class=\"density\" x=\"" << number(left) << "\" y=\"" << number(barTop) << "\" width=\""
                    << number(cell) << "\" height=\"" << number(barHeight) << "\" fill=\""
                    << (bucket.failed > 0 ? kFailedColour : kOkColour)
                    << (bucket.failed > 0 ? "\" stroke=\"" + std::string(kFailedColour) +
                                                "\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke"
                                          : "")
                    << "\" fill-opacity=\""
                    << number(bucket.failed > 0 ? 0.85 : 0.2 + 0.8 * busy) << "\"><title>" << clock(start, true)
                    << " to " << clock(start + bucketMs, true) << ", " << label << ": " << bucket.calls
                    << " calls begun, " << bucket.failed << " failed, busy " << static_cast<int>(busy * 100)
                    << "%</title></rect>\n";
            }
        }
        out << "</g>\n";
    }

    // The breaks, over the lanes: a gap with two slanted strokes on the axis
    // and the length of the idle stretch.
    for (const TimeAxis::Gap &gap : axis.breaks()) {
        const double left = x(static_cast<double>(gap.from));
        out << "<g class=\"break\"><title>idle " << idleText(gap.to - gap.from) << ", " << formatTraceTime(gap.from)
            << " to " << formatTraceTime(gap.to) << "</title>"
            << "<rect x=\"" << number(left + 3) << "\" y=\"" << number(kTop - 6) << "\" width=\""
            << number(kBreakWidth - 6) << "\" height=\"" << number(lanesBottom - kTop + 6) << "\" fill=\"#ffffff\"/>";
        for (double stroke : {left + 3, left + kBreakWidth - 3})
            out << "<line x1=\"" << number(stroke - 3) << "\" y1=\"" << number(kTop - 2) << "\" x2=\""
                << number(stroke + 3) << "\" y2=\"" << number(kTop - 10) << "\" stroke=\"#555555\"/>";
        out << "<text x=\"" << number(left + kBreakWidth / 2) << "\" y=\"" << number(kTop - 22)
            << "\" font-size=\"9\" fill=\"#555555\" text-anchor=\"middle\">" << idleText(gap.to - gap.from)
            << "</text></g>\n";
    }

    // The rotations: where each file after the first read begins, a dashed
    // line across the lanes and the file's name above the axis.
    const auto baseName = [](const std::string &path) {
        const size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    // A name that would meet the one before is left to the line's title.
    constexpr double kRotationLabelWidth = 90;
    double namedUpTo = 0;
    for (size_t i = 1; i < files.size(); ++i) {
        const double at = x(static_cast<double>(files[i].start));
        const std::string name = escaped(baseName(files[i].name));
        const bool nearRight = at > kLabelWidth + kPlotWidth - kRotationLabelWidth;
        const double labelLeft = nearRight ? at - kRotationLabelWidth : at;
        const bool named = labelLeft >= namedUpTo;
        if (named)
            namedUpTo = labelLeft + kRotationLabelWidth;
        out << "<g class=\"rotation\"><title>rotation: " << escaped(baseName(files[i - 1].name)) << " then " << name
            << ", from " << formatTraceTime(files[i].start) << "</title><line x1=\"" << number(at) << "\" y1=\""
            << number(kTop - 32) << "\" x2=\"" << number(at) << "\" y2=\"" << number(lanesBottom)
            << "\" stroke=\"" << kRotationColour << "\" stroke-dasharray=\"4 3\"/>";
        if (named)
            out << "<text x=\"" << number(nearRight ? at - 2 : at + 2) << "\" y=\"" << number(kTop - 36)
                << "\" font-size=\"9\" fill=\"" << kRotationColour << "\"" << (nearRight ? " text-anchor=\"end\"" : "")
                << ">rotated: " << name << "</text>";
        out << "</g>\n";
    }

    // Each failed call named by its code on its bar, over everything else.
    // A label takes the room of "0x800F +9999": one that would overlap the
    // one before it in its lane is counted in it instead, and none passes
    // the plot's right edge.
    const double codeSize = std::min(9.0, std::max(5.0, laneHeight - 6));
    const double labelWidth = 12 * 0.62 * codeSize + 2;
    const double plotRight = kLabelWidth + kPlotWidth;
    struct Label {
        double x;
        uint16_t code;
        long long more;
    };
    std::map<uint64_t, std::vector<const Failure *>> byLane;
    for (const Failure &failure : failures)
        byLane[failure.lane].push_back(&failure);
    out << "<g class=\"failures\" font-size=\"" << number(codeSize) << "\" fill=\"" << kFailedColour
        << "\" stroke=\"#ffffff\" stroke-width=\"2.5\" paint-order=\"stroke\">\n";
    for (auto &[lane, laneFailures] : byLane) {
        std::stable_sort(laneFailures.begin(), laneFailures.end(),
                         [](const Failure *a, const Failure *b) { return a->start < b->start; });
        std::vector<Label> labels;
        for (const Failure *failure : laneFailures) {
            const double at = std::min(x(static_cast<double>(failure->start)) + 1, plotRight - labelWidth);
            if (!labels.empty() && at < labels.back().x + labelWidth)
                ++labels.back().more;
            else
                labels.push_back({at, failure->code, 0});
        }
        const double top = laneTops[lane];
        for (const Label &label : labels) {
            out << "<text class=\"code\" x=\"" << number(label.x) << "\" y=\""
                << number(top + laneHeight / 2 + codeSize / 2 - 1) << "\">" << codeHex(label.code);
            if (label.more > 0)
                out << " +" << std::min(label.more, 9999LL);
            out << "</text>\n";
        }
    }
    if (failuresUnlabelled > 0)
        out << "<text x=\"" << number(kLabelWidth) << "\" y=\"" << number(lanesBottom + 12) << "\">"
            << failuresUnlabelled << " more failed calls not labelled</text>\n";
    out << "</g>\n";

    const double legend = lanesBottom + 28;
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
    // The codes seen, with the calls that ended with each.
    size_t entry = 0;
    for (const auto &[code, calls] : codes) {
        const double left = kLabelWidth + kLegendEntryWidth * static_cast<double>(entry % legendColumns);
        const double baseline = legend + 16 * static_cast<double>(entry / legendColumns + 1);
        out << "<g class=\"code\"><rect x=\"" << number(left) << "\" y=\"" << number(baseline - 9)
            << "\" width=\"12\" height=\"10\" fill=\"" << (code == 0 ? kOkColour : kFailedColour) << "\"/><text x=\""
            << number(left + 16) << "\" y=\"" << number(baseline) << "\">" << codeHex(code) << ' '
            << escaped(describeCode(code).name) << ": " << calls << (calls == 1 ? " call" : " calls")
            << "</text></g>\n";
        ++entry;
    }
    out << "</g>\n</svg>\n";
    return true;
}
