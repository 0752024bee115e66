// The parameters as the page sets them: for each, the text typed (a number, an option's label or an
// expression, as --set takes it), checked as a render checks its --set values, and the plan they make.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plan/CommandLine.h"
#include "preview/PreviewClip.h"
#include "plan/RenderPlan.h"
#include "kfhost/PluginLibrary.h"

namespace filaro {

class PreviewSettings {
public:
    // `plan` is planned as far as the input and its sound.
    PreviewSettings(const RenderPlan& plan, std::vector<kfhost::ParameterInfo> table,
                    const PreviewClip& clip);

    // Once the clip is read: the command line's --set values are the first settings.
    void takeCommandLine(const CommandLine& line);

    // Takes the page's texts by parameter name; a parameter not named keeps its default. Answers why each
    // refused one was refused, by name; it keeps its default too.
    std::map<std::string, std::string> take(const std::map<std::string, std::string>& typed);

    // The plan of the settings taken last; a new one after every change.
    std::shared_ptr<const RenderPlan> plan() const;
    // Their --set values, "Name=text", in the table's order.
    std::vector<std::string> sets() const;
    // The texts taken, by name.
    std::map<std::string, std::string> typed() const;
    const std::vector<kfhost::ParameterInfo>& table() const { return table_; }

private:
    std::string refusal(const kfhost::ParameterInfo& p, const std::string& text) const;

    const RenderPlan base_;
    const std::vector<kfhost::ParameterInfo> table_;
    const PreviewClip& clip_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> typed_;
    std::vector<std::string> sets_;
    std::shared_ptr<const RenderPlan> plan_;
};

} // namespace filaro
