/*
 * Parses parameter expressions with FFmpeg's evaluator and works out the value each animated
 * parameter holds in each frame. ParameterExpression::parse compiles the text and finds out
 * whether the result can change; ParameterAnimation then evaluates its expressions in valuesAt,
 * holds the results to the parameters' ranges and keeps the last finite value of each. Along the
 * way it prints each kind of problem once per parameter and records the values at whole seconds
 * for valuesEachSecond. Frames have to come in rising time, because the kept values and the next
 * second to record carry over from call to call.
 */
#include "plan/ParameterExpressions.h"
#include "plan/RenderOptions.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace filaro {
namespace {

// The evaluator matches names to values by position, so the order has to be that of the kVar
// indices into FrameVariables. The closing nullptr ends the list for av_expr_parse.
constexpr const char* kNames[kVariableCount + 1] = {"t",    "n",   "T",    "beatpos", "rms",
                                                    "bass", "mid", "high", "beat",    nullptr};

// FFmpeg's functions whose result depends on earlier evaluations: st() and the functions that write the
// expression's memory, and random().
bool keepsMemoryOrDrawsChance(const std::string& text) {
    static const char* const kStateful[] = {"st", "random", "taylor", "root"};
    for (size_t i = 0; i < text.size();) {
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        // The word is taken whole, digits and underscores included, so that "st" is found in
        // st(0,1) but not inside a longer name.
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        const std::string word = text.substr(i, end - i);
        if (std::find(std::begin(kStateful), std::end(kStateful), word) != std::end(kStateful))
            return true;
        i = end;
    }
    return false;
}

// av_expr_parse tells what is wrong only through av_log: its error lines are caught while it parses.
// Parsing happens while the render is planned, before any other thread of the renderer runs.
std::string gParseMessage;

// av_log levels grow as messages matter less, so anything above AV_LOG_ERROR is a warning or
// chatter. The first error line is kept and later ones are dropped, unless it was blank and
// trimmed to nothing.
void catchParseMessage(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (gParseMessage.empty())
        gParseMessage = line;
    while (!gParseMessage.empty() && (gParseMessage.back() == '\n' || gParseMessage.back() == ' '))
        gParseMessage.pop_back();
}

// FFmpeg says "Undefined constant or missing '(' in 'rest of the text'" for a name it does not know.
std::string explain(const std::string& message) {
    const std::string undefined = "Undefined constant or missing '(' in '";
    if (message.rfind(undefined, 0) != 0)
        return message;
    const std::string rest = message.substr(undefined.size());
    size_t end = 0;
    while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])) || rest[end] == '_'))
        ++end;
    // For 'foo*2' the name is foo and the message becomes "unknown variable 'foo'; ...". Where no
    // name starts the rest, as with a digit or a bracket, FFmpeg's own words are kept.
    if (end == 0 || std::isdigit(static_cast<unsigned char>(rest[0])))
        return message;
    return "unknown variable '" + rest.substr(0, end) + "'; the variables are " + variableNames();
}

// Only for values that are not finite. NaN is tested first, since it compares false with 0 and
// would come out as "-inf".
const char* notFinite(double v) {
    return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
}

} // namespace

std::string variableNames() {
    std::string out;
    for (int v = 0; v < kVariableCount; ++v)
        out += std::string(v ? ", " : "") + kNames[v];
    return out;
}

// Needs the sound variables to stay next to each other in the enum, from rms to beat; usesSound()
// walks the same span.
bool isSoundVariable(int variable) {
    return variable >= kVarRms && variable <= kVarBeat;
}

std::unique_ptr<ParameterExpression> ParameterExpression::parse(const std::string& text, std::string* error) {
    std::unique_ptr<ParameterExpression> e(new ParameterExpression);
    gParseMessage.clear();
    // The log callback is one for the whole process, so it is replaced for this one call and
    // FFmpeg's default put back before any return.
    av_log_set_callback(catchParseMessage);
    const int r =
        av_expr_parse(&e->expr_, text.c_str(), kNames, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    av_log_set_callback(av_log_default_callback);
    if (r < 0) {
        if (error)
            *error = explain(gParseMessage.empty() ? "the expression does not parse" : gParseMessage);
        return nullptr;
    }
    av_expr_count_vars(e->expr_, e->uses_.data(), kVariableCount);
    // "0.5+0.4*2" is constant; "0.5*t" is not, as it uses t; "random(0)" uses no variable and is
    // caught by the second test.
    e->constant_ = std::all_of(e->uses_.begin(), e->uses_.end(), [](unsigned n) { return n == 0; }) &&
                   !keepsMemoryOrDrawsChance(text);
    return e;
}

ParameterExpression::~ParameterExpression() {
    av_expr_free(expr_);
}

bool ParameterExpression::usesSound() const {
    for (int v = kVarRms; v <= kVarBeat; ++v)
        if (uses(v))
            return true;
    return false;
}

// An expression with st() or random() keeps its state in expr_, so an extra or skipped call
// changes the later results.
double ParameterExpression::evaluate(const FrameVariables& values) {
    return av_expr_eval(expr_, values.data(), nullptr);
}

float AnimatedParameter::hold(double value) const {
    const double v = std::clamp(value, double(min), double(max));
    return static_cast<float>(option ? std::round(v) : v);
}

std::string AnimatedParameter::gives(double value) const {
    return name + "=" + text + " gives " +
           (std::isfinite(value) ? formatValue(float(value)) : notFinite(value));
}

std::string AnimatedParameter::range() const {
    return name + "'s range " + formatValue(min) + " .. " + formatValue(max);
}

// The argument has been moved from by the time the other members are set, so their sizes come from
// parameters_, which has to be declared before them.
ParameterAnimation::ParameterAnimation(std::vector<AnimatedParameter> parameters)
    : parameters_(std::move(parameters)), reportedNotFinite_(parameters_.size(), false),
      reportedOutside_(parameters_.size(), false), eachSecond_(parameters_.size()) {
    // The start value is what a parameter sends until its expression first gives a finite value.
    for (const auto& p : parameters_)
        current_.emplace_back(p.index, p.startValue);
}

void ParameterAnimation::reportOnce(size_t parameter, double value, const FrameVariables& values) {
    const AnimatedParameter& p = parameters_[parameter];
    const bool finite = std::isfinite(value);
    std::vector<bool>& reported = finite ? reportedOutside_ : reportedNotFinite_;
    if (reported[parameter])
        return;
    reported[parameter] = true;
    const std::string then =
        finite ? ", outside " + p.range() + "; its values are held to the range"
               : "; " + p.name + " keeps its value of the frame before wherever it has no finite value";
    std::fprintf(stderr, "filaro-render: %s at %.3f s (frame %lld)%s\n", p.gives(value).c_str(),
                 values[kVarTime], static_cast<long long>(values[kVarFrame]), then.c_str());
}

// The returned reference is to current_, which the next call overwrites.
const std::vector<std::pair<uint32_t, float>>& ParameterAnimation::valuesAt(const FrameVariables& values) {
    // Has to run before the loop, while current_ still holds the values of the frame before.
    keepSecondsBefore(values[kVarTime]);
    for (size_t i = 0; i < parameters_.size(); ++i) {
        const AnimatedParameter& p = parameters_[i];
        const double v = p.expression->evaluate(values);
        if (std::isfinite(v))
            current_[i].second = p.hold(v);
        // Tests the raw result; the held one would never be outside.
        if (!p.inRange(v))
            reportOnce(i, v, values);
    }
    keepSecondAt(values[kVarTime]);
    return current_;
}

// Fills in the seconds passed over since the last frame. With frames at 0 s and 2.5 s, seconds 1
// and 2 get the values of frame 0. The 1e-9 leaves a second that the new frame hits, give or take
// rounding, to keepSecondAt.
void ParameterAnimation::keepSecondsBefore(double seconds) {
    for (; double(nextSecond_) < seconds - 1e-9; ++nextSecond_)
        for (size_t i = 0; i < parameters_.size(); ++i)
            eachSecond_[i].push_back(current_[i].second);
}

// One second at most is due here, as keepSecondsBefore has caught up; at 30 fps frames 31 to 59
// return at once.
void ParameterAnimation::keepSecondAt(double seconds) {
    if (double(nextSecond_) > seconds + 1e-9)
        return;
    for (size_t i = 0; i < parameters_.size(); ++i)
        eachSecond_[i].push_back(current_[i].second);
    ++nextSecond_;
}

// The numbers count from 0: the first belongs to second 0, the next to second 1.
std::string ParameterAnimation::valuesEachSecond() const {
    std::string text;
    for (size_t i = 0; i < parameters_.size(); ++i) {
        text += parameters_[i].name + "=" + parameters_[i].text + " each second from 0 s:";
        for (float v : eachSecond_[i])
            text += " " + formatValue(v);
        text += "\n";
    }
    return text;
}

} // namespace filaro
