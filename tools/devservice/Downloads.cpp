/*
 * Turns a request path into a regular file below one folder and answers with that file's path,
 * leaving its bytes to the code that sends the answer. The path is checked twice: segment by
 * segment before the disk is asked, then by where the file really lies. Each refusal is the same
 * 404.
 */
#include "Downloads.h"

#include <system_error>

namespace pelloro::devservice {

namespace {

std::string contentType(const std::filesystem::path& path) {
    const auto ext = path.extension().string();
    if (ext == ".json")
        return "application/json";
    if (ext == ".zip")
        return "application/zip";
    if (ext == ".dmg")
        return "application/x-apple-diskimage";
    return "application/octet-stream";
}

Answer notHere(const Request& request) {
    return Answer::error(404, "not_found", "No such file: " + request.path);
}

} // namespace

Downloads::Downloads(std::optional<std::filesystem::path> folder) {
    if (!folder)
        return;
    // A folder that cannot be resolved leaves `folder_` empty, and each request then gets a 404,
    // even if the folder appears later.
    std::error_code error;
    auto canonical = std::filesystem::canonical(*folder, error);
    if (!error)
        folder_ = canonical;
}

Answer Downloads::serve(const Request& request) const {
    if (!folder_)
        return notHere(request);
    std::filesystem::path relative;
    std::string_view rest = request.path;
    // Runs of slashes are skipped, so "//mac///latest.json" gives mac/latest.json. No segment
    // keeps its slash, because `/=` with an absolute path would replace what it is appended to.
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of('/');
        if (start == rest.npos)
            break;
        rest.remove_prefix(start);
        const auto end = rest.find('/');
        const auto segment = rest.substr(0, end);
        rest = end == rest.npos ? std::string_view{} : rest.substr(end);
        // One test for a leading dot covers ".", ".." and hidden names.
        if (segment.starts_with(".") || segment.find('\0') != segment.npos)
            return notHere(request);
        relative /= std::string(segment);
    }
    if (relative.empty())
        return notHere(request);
    std::error_code error;
    const auto file = std::filesystem::canonical(*folder_ / relative, error);
    if (error || !std::filesystem::is_regular_file(file, error))
        return notHere(request);
    // A link inside the folder may point anywhere; only what really lies below it is served.
    const auto [inside, ignored] = std::mismatch(folder_->begin(), folder_->end(), file.begin(), file.end());
    // The comparison goes by path elements, not characters: with the folder /srv/dl, the file
    // /srv/dl2/a differs at the second name and is refused.
    if (inside != folder_->end())
        return notHere(request);
    Answer answer;
    answer.contentType = contentType(file);
    answer.filePath = file.string();
    answer.chunked = request.queryValue("chunked").has_value();
    return answer;
}

} // namespace pelloro::devservice
