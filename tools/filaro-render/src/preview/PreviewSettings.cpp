/*
 * Turns the typed texts into the plan that pictures are drawn with. take() checks each text with
 * refusal(), plans the accepted ones on a copy of base_ and then swaps texts, --set values and
 * plan in together under the mutex. A published plan is not changed again, so a picture can go on
 * with the old one while a new one is taken.
 */
#include "preview/PreviewSettings.h"

#include "plan/ParameterExpressions.h"
#include "plan/RenderOptions.h"

namespace filaro {
namespace {

// The typed texts of the command line's --set values, by parameter name; the last of a name counts.
std::map<std::string, std::string> typedOnCommandLine(const CommandLine& line,
                                                      const std::vector<kfhost::ParameterInfo>& table) {
    std::map<std::string, std::string> typed;
    for (const std::string& s : line.sets) {
        const size_t eq = s.find('=');
        // Names not in the table are passed over. The split is at the first '=', so a later one
        // stays in the text.
        if (const kfhost::ParameterInfo* p = kfhost::findParameter(table, s.substr(0, eq)))
            typed[p->name] = s.substr(eq + 1);
    }
    return typed;
}

// Each take() thus starts from the defaults, and nothing of an earlier plan stays in force.
RenderPlan withoutSettings(RenderPlan plan) {
    plan.settings.clear();
    plan.animated.clear();
    return plan;
}

} // namespace

PreviewSettings::PreviewSettings(const RenderPlan& plan, std::vector<kfhost::ParameterInfo> table,
                                 const PreviewClip& clip)
    : base_(withoutSettings(plan)), table_(std::move(table)), clip_(clip) {}

// Until the first take() plan() answers null, which PreviewFrames would dereference, so this comes
// before any drawing.
void PreviewSettings::takeCommandLine(const CommandLine& line) {
    take(typedOnCommandLine(line, table_));
}

// A render refuses an expression of the sound of a clip without sound.
std::string PreviewSettings::refusal(const kfhost::ParameterInfo& p, const std::string& text) const {
    // The check comes first because the result of resolveSetting() is used below without a test.
    const std::string refused = settingError(table_, p.name + "=" + text);
    if (!refused.empty() || clip_.hasSound())
        return refused;
    const auto setting = resolveSetting(table_, p.name + "=" + text, nullptr);
    const auto expression = ParameterExpression::parse(setting->expression, nullptr);
    if (expression && expression->usesSound())
        return "the clip has no sound to drive " + p.name + "; give --audio FILE";
    return "";
}

std::map<std::string, std::string> PreviewSettings::take(const std::map<std::string, std::string>& typed) {
    std::map<std::string, std::string> refused, taken;
    std::vector<std::string> sets;
    // Going through the table rather than the texts gives the --set values its order and ignores
    // unknown names.
    for (const kfhost::ParameterInfo& p : table_) {
        const auto t = typed.find(p.name);
        if (t == typed.end())
            continue;
        const std::string why = refusal(p, t->second);
        if (!why.empty()) {
            refused[p.name] = why;
            continue;
        }
        taken[p.name] = t->second;
        sets.push_back(p.name + "=" + t->second);
    }
    // A new object for every call, as the drawing code tells changed settings by the plan's
    // address. Planning is done before the lock, so readers wait only for the swap.
    auto plan = std::make_shared<RenderPlan>(base_);
    CommandLine line;
    line.sets = sets;
    planParameters(*plan, line, table_);
    std::lock_guard<std::mutex> lock(mutex_);
    typed_ = std::move(taken);
    sets_ = std::move(sets);
    plan_ = std::move(plan);
    return refused;
}

std::shared_ptr<const RenderPlan> PreviewSettings::plan() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plan_;
}

std::vector<std::string> PreviewSettings::sets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets_;
}

std::map<std::string, std::string> PreviewSettings::typed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return typed_;
}

} // namespace filaro
