/*
 * Checks the text of single option values and turns it into sizes, numbers, parameter settings and
 * sweeps, and formats values and the parameter table for messages. A parser that finds bad text
 * returns an empty optional and, where it takes an error pointer that is not null, leaves the
 * message there; ending the program is the caller's part. Settings and sweeps take the same path:
 * the text is split at '=', the name is looked up in the plug-in's table, and the value is read as
 * the parameter's kind demands. No state is kept between calls.
 */
#include "plan/RenderOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace filaro {
namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for a negative char, which a byte of UTF-8 text can
    // be. Text of spaces alone ends with a == b and gives "".
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::string validNames(const std::vector<kfhost::ParameterInfo>& table) {
    std::string out;
    for (const auto& p : table) {
        if (!out.empty())
            out += ", ";
        out += p.name;
    }
    return out;
}

std::optional<uint32_t> parseSide(const std::string& s) {
    // At most six digits, so the value is 999999 or less and stoul can neither throw nor exceed 32
    // bits. Signs, points and inner spaces are refused by the digit test, so "640 x 360" is not a
    // size.
    if (s.empty() || s.size() > 6)
        return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return static_cast<uint32_t>(std::stoul(s));
}

const kfhost::ParameterInfo* lookup(const std::vector<kfhost::ParameterInfo>& table, const std::string& name,
                                    std::string* error) {
    const kfhost::ParameterInfo* p = kfhost::findParameter(table, name);
    // The message is written only on failure; on success *error keeps what it held before.
    if (!p && error)
        *error = "unknown parameter '" + name + "'; valid names: " + validNames(table);
    return p;
}

} // namespace

std::string optionChoices(const kfhost::ParameterInfo& p) {
    std::string out;
    for (size_t i = 0; i < p.elements.size(); ++i) {
        if (i)
            out += ", ";
        out += "\"" + p.elements[i] + "\"";
    }
    return out;
}

std::string countOf(int64_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string formatValue(float v) {
    char buf[32];
    // Four significant digits, for reading only: 1234.56 comes out as "1235", so the text must not
    // be parsed back into a value.
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
    return buf;
}

std::optional<Size> parseSize(const std::string& text, std::string* error) {
    const std::string t = trim(text);
    // Only the first separator splits. In "640x360x2" the second part is "360x2", which parseSide
    // refuses.
    size_t sep = t.find_first_of("xX:");
    std::optional<uint32_t> w, h;
    if (sep != std::string::npos) {
        w = parseSide(t.substr(0, sep));
        h = parseSide(t.substr(sep + 1));
    }
    // Without a separator both sides are still empty, so this one test covers that case as well as
    // a bad side.
    if (!w || !h) {
        if (error)
            *error = "--size: expected WIDTHxHEIGHT such as 640x360, got '" + text + "'";
        return std::nullopt;
    }
    if (*w < kMinSide || *h < kMinSide || *w > kMaxSide || *h > kMaxSide) {
        if (error)
            *error = "--size " + t + ": width and height must be between " + std::to_string(kMinSide) +
                     " and " + std::to_string(kMaxSide);
        return std::nullopt;
    }
    return Size{*w, *h};
}

std::optional<double> parseNumber(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty())
        return std::nullopt;
    // strtod sets errno on a range error but does not clear it, so an old error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // The end test refuses trailing text such as "3abc", errno refuses overflow such as "1e999",
    // and isfinite refuses "inf" and "nan", which strtod reads as numbers. resolveSetting depends
    // on this strictness to tell a number from an expression.
    if (errno != 0 || end != t.c_str() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> parseFrameRate(const std::string& text) {
    const size_t slash = text.find('/');
    // Without a slash the length is npos, and substr then takes the whole text.
    std::optional<double> rate = parseNumber(text.substr(0, slash));
    if (rate && slash != std::string::npos) {
        const std::optional<double> divisor = parseNumber(text.substr(slash + 1));
        // A divisor that is missing, zero or negative empties the rate, so the range check below
        // refuses the whole text.
        rate = divisor && *divisor > 0 ? std::optional<double>(*rate / *divisor) : std::nullopt;
    }
    if (!rate || *rate <= 0 || *rate > 1000)
        return std::nullopt;
    // The nearest whole rate that NTSC slows by 1000/1001. For 29.97, 29.97 * 1.001 is 29.99997,
    // which rounds to 30; 30 / 1.001 is 29.97003, close enough to count, so 30000/1001 is
    // returned. 23.98 is 0.004 away from 24000/1001 and stays as typed.
    const double ntsc = std::round(*rate * 1.001);
    // Whole rates are left out because a low one can lie within the tolerance: 1 is only 0.001
    // from 1 / 1.001 and would otherwise become 0.999.
    if (*rate != std::floor(*rate) && std::abs(*rate - ntsc / 1.001) < 0.0015)
        return ntsc * 1000 / 1001;
    return rate;
}

bool splitAssignment(const std::string& text, std::string& name, std::string& value) {
    // Splitting at the first '=' leaves a later one inside the value. Name and value are written
    // even when one is empty and the result is false.
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    name = trim(text.substr(0, eq));
    value = trim(text.substr(eq + 1));
    return !name.empty() && !value.empty();
}

std::optional<ParamSetting> resolveSetting(const std::vector<kfhost::ParameterInfo>& table,
                                           const std::string& text, std::string* error) {
    std::string name, value;
    if (!splitAssignment(text, name, value)) {
        if (error)
            *error =
                "--set: expected Name=value (for example Density=80 or Material=Sparks), got '" + text + "'";
        return std::nullopt;
    }
    const kfhost::ParameterInfo* p = lookup(table, name, error);
    if (!p)
        return std::nullopt;
    ParamSetting s;
    s.index = p->index;
    s.name = p->name;
    if (p->isOption()) {
        // Labels are tried before numbers, so a choice whose label looks like a number is found by
        // that label.
        if (auto e = kfhost::findOptionElement(*p, value)) {
            s.value = static_cast<float>(*e);
            s.label = p->elements[*e];
            return s;
        }
        auto n = parseNumber(value);
        // A whole number counts as an element index: with three elements 0, 1 and 2 pass, while 3,
        // -1 and 1.5 go on to the error below.
        if (n && *n >= 0 && std::floor(*n) == *n && *n < static_cast<double>(p->elements.size())) {
            s.value = static_cast<float>(*n);
            s.label = p->elements[static_cast<size_t>(*n)];
            return s;
        }
        // Only text that is not a number is left as an expression. A number that is no index gets
        // the list of choices instead, since evaluating it would just give the same number.
        if (!n) {
            s.expression = value;
            return s;
        }
        if (error)
            *error = p->name + "=" + value + ": not a choice; choices: " + optionChoices(*p);
        return std::nullopt;
    }
    auto n = parseNumber(value);
    // This counts as success although nothing has been checked: a typing error such as "Level=abc"
    // comes back with `expression` set, and the caller finds out when parsing it. `value` stays 0
    // and must not be used then.
    if (!n) {
        s.expression = value;
        return s;
    }
    if (*n < static_cast<double>(p->min) || *n > static_cast<double>(p->max)) {
        if (error)
            *error = p->name + "=" + value + " is out of range; " + p->name + " takes " +
                     formatValue(p->min) + " .. " + formatValue(p->max);
        return std::nullopt;
    }
    s.value = static_cast<float>(*n);
    return s;
}

namespace {

const char* const kSweepForm = "--sweep: expected Name=min:max:count (for example Density=5:200:6), got '";

// An option's sweep by labels: "all", or "Label,Label".
bool sweepOptionLabels(const kfhost::ParameterInfo& p, const std::string& value, Sweep& sw,
                       std::string* error) {
    std::vector<std::string> wanted;
    // Cells follow the order of the elements for "all" and the order typed for a list; a label
    // typed twice gives two cells.
    if (value == "all" || value == "*") {
        wanted = p.elements;
    } else {
        std::stringstream ss(value);
        std::string item;
        while (std::getline(ss, item, ','))
            wanted.push_back(trim(item));
    }
    for (const auto& w : wanted) {
        // On failure the sweep may already hold the labels found before this one; resolveSweep
        // then drops it whole.
        auto e = kfhost::findOptionElement(p, w);
        if (!e) {
            if (error)
                *error = "--sweep " + p.name + ": '" + w + "' is not a choice; choices: " + optionChoices(p);
            return false;
        }
        sw.values.push_back(static_cast<float>(*e));
        sw.labels.push_back(p.name + " " + p.elements[*e]);
    }
    return true;
}

// "min:max:count" within the parameter's range; an option's values are rounded to its elements.
bool sweepRange(const kfhost::ParameterInfo& p, const std::string& value, const std::string& text, Sweep& sw,
                std::string* error) {
    std::vector<std::string> parts;
    std::stringstream ss(value);
    std::string item;
    while (std::getline(ss, item, ':'))
        parts.push_back(item);
    std::optional<double> lo, hi, cnt;
    // Any other number of parts leaves all three values empty, so the form message below answers
    // for it and for parts that are not numbers.
    if (parts.size() == 3) {
        lo = parseNumber(parts[0]);
        hi = parseNumber(parts[1]);
        cnt = parseNumber(parts[2]);
    }
    if (!lo || !hi || !cnt) {
        if (error)
            *error = kSweepForm + text + "'";
        return false;
    }
    // The lower limit of 2 also keeps the division by n - 1 below from dividing by zero.
    if (std::floor(*cnt) != *cnt || *cnt < 2 || *cnt > 64) {
        if (error)
            *error = "--sweep " + p.name + ": count must be a whole number from 2 to 64, got " + parts[2];
        return false;
    }
    // Checking the two ends is enough, since the other values lie between them. The first may be
    // the larger, which makes the sweep run downwards.
    for (double v : {*lo, *hi}) {
        if (v < static_cast<double>(p.min) || v > static_cast<double>(p.max)) {
            if (error)
                *error = "--sweep " + p.name + ": " + formatValue(static_cast<float>(v)) +
                         " is out of range; " + p.name + " takes " + formatValue(p.min) + " .. " +
                         formatValue(p.max);
            return false;
        }
    }
    const int n = static_cast<int>(*cnt);
    for (int i = 0; i < n; ++i) {
        // Both ends are included: Density=5:200:6 steps by 195 / 5 = 39 and gives 5, 44, 83, 122,
        // 161, 200.
        double v = *lo + (*hi - *lo) * i / (n - 1);
        // Rounded before value and label are taken, so both name the same element. More steps than
        // elements repeat some: 0:3:6 gives 0, 1, 1, 2, 2, 3. The label's index relies on the
        // option's min and max lying within its elements.
        if (p.isOption())
            v = std::round(v);
        sw.values.push_back(static_cast<float>(v));
        sw.labels.push_back(
            p.name + " " +
            (p.isOption() ? p.elements[static_cast<size_t>(v)] : formatValue(static_cast<float>(v))));
    }
    return true;
}

} // namespace

std::optional<Sweep> resolveSweep(const std::vector<kfhost::ParameterInfo>& table, const std::string& text,
                                  std::string* error) {
    std::string name, value;
    if (!splitAssignment(text, name, value)) {
        if (error)
            *error = kSweepForm + text + "'";
        return std::nullopt;
    }
    const kfhost::ParameterInfo* p = lookup(table, name, error);
    if (!p)
        return std::nullopt;
    Sweep sw;
    sw.index = p->index;
    sw.name = p->name;
    // A colon decides how an option's value is read: with one it is a range of indices, without
    // one a list of labels. Other parameters take only the range, so "Density=all" gets the form
    // message.
    const bool byLabel = p->isOption() && value.find(':') == std::string::npos;
    if (!(byLabel ? sweepOptionLabels(*p, value, sw, error) : sweepRange(*p, value, text, sw, error)))
        return std::nullopt;
    // Reached with "all" for an option that has no elements; callers can therefore count on at
    // least one value.
    if (sw.values.empty()) {
        if (error)
            *error = "--sweep " + p->name + ": no values";
        return std::nullopt;
    }
    return sw;
}

std::string formatParameterTable(const std::vector<kfhost::ParameterInfo>& table) {
    // The widths start at the lengths of the headings "name" and "display name", so short entries
    // do not pull the columns out from under them.
    size_t nameW = 4, dispW = 12;
    for (const auto& p : table) {
        nameW = std::max(nameW, p.name.size());
        dispW = std::max(dispW, p.displayName.size());
    }
    std::ostringstream out;
    char line[512];
    std::snprintf(line, sizeof line, "%-5s  %-*s  %-*s  %-8s  %-10s  %s\n", "index", int(nameW), "name",
                  int(dispW), "display name", "type", "default", "range / choices");
    out << line;
    for (const auto& p : table) {
        std::string def, range;
        if (p.isOption()) {
            // An option's default is stored as a float index, hence the rounding. A negative one
            // becomes a huge size_t, fails the test below like one past the end, and is shown as a
            // number.
            size_t d = static_cast<size_t>(std::lround(p.defaultValue));
            def = d < p.elements.size() ? p.elements[d] : formatValue(p.defaultValue);
            range = optionChoices(p);
        } else {
            def = formatValue(p.defaultValue);
            range = formatValue(p.min) + " .. " + formatValue(p.max);
        }
        std::snprintf(line, sizeof line, "%-5u  %-*s  %-*s  %-8s  %-10s  %s\n", p.index, int(nameW),
                      p.name.c_str(), int(dispW), p.displayName.c_str(), p.typeName().c_str(), def.c_str(),
                      range.c_str());
        out << line;
    }
    return out.str();
}

} // namespace filaro
