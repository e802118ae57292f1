/*
 * Both ways of starting a tool go through run, which logs the call and then looks up the tool's
 * scripted behaviour. Fixed results and refusals are stored as behaviours too, so one map holds
 * every script.
 */
#include "Fakes/FakeProcessRunner.h"

namespace pelloro {

ProcessResult FakeProcessRunner::run(const std::string& tool, const std::vector<std::string>& arguments) {
    std::function<ProcessResult(const std::vector<std::string>&)> behaviour;
    {
        // The lock covers only the log and the lookup. The copied behaviour runs after it is
        // released, so it may call back into this runner without locking the same mutex twice.
        std::lock_guard lock(mutex_);
        // Logged before the behaviour runs, so a call that throws is still in calls.
        calls_.push_back({tool, arguments});
        if (const auto found = answers_.find(tool); found != answers_.end())
            behaviour = found->second;
    }
    return behaviour ? behaviour(arguments) : ProcessResult{};
}

void FakeProcessRunner::answer(const std::string& tool, ProcessResult result) {
    answer(tool, [result](const std::vector<std::string>&) { return result; });
}

void FakeProcessRunner::answer(const std::string& tool,
                               std::function<ProcessResult(const std::vector<std::string>&)> behaviour) {
    std::lock_guard lock(mutex_);
    answers_[tool] = std::move(behaviour);
}

void FakeProcessRunner::refuse(const std::string& tool, std::string message) {
    answer(tool,
           [message](const std::vector<std::string>&) -> ProcessResult { throw ProcessError(message); });
}

std::vector<FakeProcessRunner::Call> FakeProcessRunner::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeProcessRunner::startDetached(const std::string& tool, const std::vector<std::string>& arguments) {
    (void)run(tool, arguments);
}

} // namespace pelloro
