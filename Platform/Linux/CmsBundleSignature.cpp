/*
 * Seals a bundle with a signed list of its files, and checks such a seal. `sign` hashes the tree
 * into a JSON manifest, signs those bytes and writes manifest and signature into the seal folder.
 * `verify` works from the outside in: the seal folder, the signature and its signer, the manifest,
 * the files on disk, then Info.json, stopping at the first failure. The order matters, because the
 * manifest is parsed only once its signature holds, and the files are compared only with that
 * parsed list. Both directions list the tree with `scan`, so they agree on what counts as content.
 */
#include "Platform/Linux/CmsBundleSignature.h"

#include "PelloroCore/BundleInfo.h"
#include "PelloroCore/Hex.h"
#include "PelloroCore/JsonText.h"
#include "Platform/Linux/Ownership.h"

#include <array>
#include <fcntl.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pelloro {

namespace fs = std::filesystem;

namespace {

using Failure = BundleSignature::Failure;
using Requirement = BundleSignature::Requirement;
using Status = BundleSignature::Status;

constexpr std::string_view signatureFolder = "Contents/_CodeSignature";
constexpr std::string_view manifestName = "Manifest.json";
constexpr std::string_view signatureName = "Signature.p7s";
// `manifestJson` writes this number and `parseManifest` accepts no other, so changing it makes
// every bundle sealed before fail as malformed.
constexpr int manifestFormat = 1;

// A manifest of a bundle with hundreds of thousands of files stays well below this; anything
// larger is not ours and is not worth reading into memory.
constexpr std::size_t manifestLimit = 64 * 1024 * 1024;
constexpr std::size_t signatureLimit = 1024 * 1024;
constexpr std::size_t infoLimit = BundleInfo::largestFile;
// The read buffer for hashing, not a limit: a file may be far larger and is read in steps of this
// size.
constexpr std::size_t hashChunk = 1024 * 1024;

using Bio = Owned<BIO, BIO_free_all>;
using Certificate = Owned<X509, X509_free>;
using Store = Owned<X509_STORE, X509_STORE_free>;
using Cms = Owned<CMS_ContentInfo, CMS_ContentInfo_free>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using DigestContext = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;
// Frees the certificates along with the list, for lists that own what they hold, such as those
// `readCertificates` fills.
void freeCertificates(STACK_OF(X509) * certificates) {
    sk_X509_pop_free(certificates, X509_free);
}
using Certificates = Owned<STACK_OF(X509), freeCertificates>;
// Frees the list alone. The certificates in it still belong to the CMS structure, and freeing them
// here would free them twice.
void freeSignerList(STACK_OF(X509) * signers) {
    sk_X509_free(signers);
} // borrowed certificates
using SignerList = Owned<STACK_OF(X509), freeSignerList>;
void closeFile(FILE* file) {
    std::fclose(file);
}
using File = Owned<FILE, closeFile>;

// OpenSSL reports through a per-thread queue; leaving entries behind would blame later, unrelated
// calls on this thread, so every entry point empties it on the way out.
struct ErrorQueueGuard {
    // Cleared on the way in as well, so a message built from the queue speaks only of this call.
    ErrorQueueGuard() { ERR_clear_error(); }
    ~ErrorQueueGuard() { ERR_clear_error(); }
    ErrorQueueGuard(const ErrorQueueGuard&) = delete;
    ErrorQueueGuard& operator=(const ErrorQueueGuard&) = delete;
};

// The queued OpenSSL errors as one line, most specific last; empties the queue.
std::string takeOpenSslErrors() {
    std::string text;
    const char* data = nullptr;
    int flags = 0;
    // Each call removes the oldest entry and gives 0 once the queue is empty, which ends the loop.
    while (unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
        const char* reason = ERR_reason_error_string(code);
        std::string entry = reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
        // The extra data is readable text only when the flag says so.
        if (data && (flags & ERR_TXT_STRING) && *data)
            entry += std::string(" (") + data + ")";
        if (!text.empty())
            text += "; ";
        text += entry;
    }
    return text.empty() ? "unknown error" : text;
}

// Opens a regular file without following a symbolic link in its last component and without
// blocking on a FIFO that was put in a file's place.
UniqueFd openRegular(const fs::path& path, struct stat& info) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        throw std::system_error(errno, std::generic_category(), path.string());
    // Asks about the open descriptor rather than the path, so the answer holds for the file that
    // will be read even if the path is replaced in between.
    if (::fstat(file.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error(path.string() + " is not a regular file");
    return file;
}

std::string readSmallFile(const fs::path& path, std::size_t limit) {
    struct stat info {};
    UniqueFd file = openRegular(path, info);
    // Refuses by the stated size before reading anything. The count in the loop below is still
    // needed, as a file can grow after this check.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit)
        throw std::runtime_error(path.string() + " is too large");
    std::string data;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal can interrupt a read before any byte has arrived; that is no failure, and
            // the read is simply repeated.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), path.string());
        }
        if (n == 0)
            break;
        data.append(buffer.data(), static_cast<std::size_t>(n));
        if (data.size() > limit)
            throw std::runtime_error(path.string() + " is too large");
    }
    return data;
}

// Streams the file through SHA-256 so that a large executable never sits in memory whole.
std::string sha256OfFile(const fs::path& path, bool& executable) {
    struct stat info {};
    UniqueFd file = openRegular(path, info);
    // Any one of the three execute bits counts, the same test `scan` makes when it doesn't hash.
    // The mode comes from the descriptor being hashed, so both facts describe one file.
    executable = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is unavailable: " + takeOpenSslErrors());
    std::vector<unsigned char> buffer(hashChunk);
    for (;;) {
        ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), path.string());
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    return Hex::encode({digest.data(), size});
}

// A path or other outside text as it may appear in a message: valid UTF-8, control characters escaped.
std::string shown(const std::string& text) {
    // Dumping the text as a JSON string does the escaping: a line break becomes a backslash and an
    // n, and bytes that aren't UTF-8 become replacement characters instead of throwing. The next
    // line cuts off the surrounding quotes.
    std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

// Thrown while reading the bundle's tree; the text names the offending file.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One file or link of the bundle, as listed on disk or read from a manifest. A link uses only
// `target`; a file uses `executable` and, once hashed, `sha256`. The map that holds these is
// sorted by path, which `checkResources` depends on.
struct Entry {
    bool link = false;
    bool executable = false;
    std::string sha256; // files, once hashed
    std::string target; // links
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

// A link may climb out of its own folder with leading ".." steps, but never past the bundle's top,
// and may not climb again after descending: after a name that is itself a link, ".." would step
// wherever that link points rather than back to where the text suggests.
bool linkStaysInside(const std::string& relativePath, const fs::path& target) {
    if (target.empty() || target.is_absolute())
        return false;
    const fs::path folder = fs::path(relativePath).parent_path();
    // The number of folders between the bundle's top and the link, which is how many steps up are
    // allowed. For a link at Contents/MacOS/run this is 2: "../Resources/x" goes up to 1 and then
    // down, and is accepted; "../../../x" reaches -1 and is refused; "a/../b" is refused because
    // it climbs after descending.
    auto depth = std::distance(folder.begin(), folder.end());
    bool descended = false;
    for (const auto& part : target) {
        if (part == "..") {
            if (descended || --depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
    }
    return true;
}

// Lists every file and link of the bundle except the seal itself, without following links.
// Files are hashed only when `hash` is set, so a verification can compare the listing first.
Tree scan(const fs::path& root, bool hash) {
    Tree tree;
    std::error_code error;
    // With no options set, a folder that may not be read is an error rather than silently skipped,
    // and a link to a folder is not entered.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error)
        throw Refusal("the bundle can't be read: " + error.message());
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        std::string relative = path.lexically_relative(root).generic_string();
        // The seal can't list itself, since the manifest would need its own hash and the signature
        // is made later. `checkSealFolder` looks after this folder instead.
        if (relative == signatureFolder) {
            it.disable_recursion_pending();
            continue;
        }
        // Looks at the link itself, so a link to a folder is recorded as a link and not taken for
        // a folder.
        fs::file_status status = it->symlink_status(error);
        if (error)
            throw Refusal("a file can't be read: " + shown(relative));
        Entry entry;
        // Folders get no entry; they show only in the paths of what they hold.
        if (fs::is_directory(status)) {
            continue;
        } else if (fs::is_symlink(status)) {
            fs::path target = fs::read_symlink(path, error);
            if (error)
                throw Refusal("a link can't be read: " + shown(relative));
            if (!linkStaysInside(relative, target))
                throw Refusal("a link leads out of the bundle: " + shown(relative));
            entry.link = true;
            entry.target = target.string();
        } else if (fs::is_regular_file(status)) {
            if (hash) {
                try {
                    entry.sha256 = sha256OfFile(path, entry.executable);
                } catch (const std::exception&) {
                    throw Refusal("a file can't be read: " + shown(relative));
                }
            } else {
                // The hash stays empty in this mode, so the result can be compared by name, kind,
                // target and execute bit only.
                entry.executable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                            fs::perms::others_exec)) != fs::perms::none;
            }
        } else {
            // Sockets, FIFOs and devices have no fixed contents to hash, so one of them makes the
            // whole listing fail.
            throw Refusal("a special file can't be sealed: " + shown(relative));
        }
        tree.emplace(std::move(relative), std::move(entry));
    }
    // A failed step turns the iterator into the end, and the loop stops as if the listing were
    // complete. Without this check a listing cut short would pass for a whole one.
    if (error)
        throw Refusal("the bundle can't be read: " + error.message());
    return tree;
}

// A file becomes an object with exactly "sha256" and "executable", a link one with only "symlink".
// `parseManifest` demands these same members back, so the two must change together. Objects keep
// their keys sorted, so the same tree gives the same text.
nlohmann::json manifestJson(const std::string& identifier, const Tree& tree) {
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [path, entry] : tree) {
        if (entry.link)
            files[path] = {{"symlink", entry.target}};
        else
            files[path] = {{"sha256", entry.sha256}, {"executable", entry.executable}};
    }
    return {{"format", manifestFormat}, {"identifier", identifier}, {"files", files}};
}

struct Manifest {
    std::string identifier;
    Tree tree;
};

// Reads a manifest whose signature already verified; the shape is still checked, since a
// certificate's holder could sign anything.
std::optional<Manifest> parseManifest(const std::string& bytes) {
    const auto parsed = JsonText::tryParse(bytes);
    // A missing format reads as null, which is unequal to the number and so is refused too. The
    // object test has to come first, because `value` throws on other kinds of JSON.
    if (!parsed || !parsed->is_object() || parsed->value("format", nlohmann::json()) != manifestFormat)
        return std::nullopt;
    const auto& json = *parsed;
    auto identifier = json.find("identifier");
    auto files = json.find("files");
    if (identifier == json.end() || !identifier->is_string() || files == json.end() || !files->is_object())
        return std::nullopt;
    Manifest manifest{identifier->get<std::string>(), {}};
    for (const auto& [path, value] : files->items()) {
        if (!value.is_object())
            return std::nullopt;
        Entry entry;
        // The member "symlink" decides the kind. The size tests make an unknown extra member
        // refuse the manifest instead of being ignored, so an entry can't be a link and a file at
        // once.
        if (auto target = value.find("symlink"); target != value.end()) {
            if (!target->is_string() || value.size() != 1)
                return std::nullopt;
            entry.link = true;
            entry.target = target->get<std::string>();
        } else {
            auto sha = value.find("sha256");
            auto executable = value.find("executable");
            if (sha == value.end() || !sha->is_string() || executable == value.end() ||
                !executable->is_boolean() || value.size() != 2)
                return std::nullopt;
            // The form of the hash is not checked; text that is no hash just fails to match in
            // `checkResources`.
            entry.sha256 = sha->get<std::string>();
            entry.executable = executable->get<bool>();
        }
        manifest.tree.emplace(path, std::move(entry));
    }
    return manifest;
}

// None stands both for text that can't be decoded and for an Info.json without an identifier;
// callers treat the two alike.
std::optional<std::string> identifierOfInfo(const std::string& bytes) {
    const auto info = BundleInfo::decode(bytes);
    return info ? info->identifier : std::nullopt;
}

// The BIO reads the caller's bytes in place without copying them, so they must outlive it. OpenSSL
// takes the length as an int; the limits on the manifest and signature that `verify` reads are far
// below its maximum.
Bio memoryBio(std::string_view bytes) {
    return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Reads certificates one after another until the text ends or one can't be read, and may return an
// empty list. Callers that need exactly one therefore count the result.
Certificates readCertificates(std::string_view pem) {
    Certificates certificates(sk_X509_new_null());
    Bio bio = memoryBio(pem);
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        // A successful push hands the certificate to the list; after a failed one it still belongs
        // to this loop and has to be freed here.
        if (!sk_X509_push(certificates.get(), certificate)) {
            X509_free(certificate);
            throw std::runtime_error("out of memory");
        }
    }
    ERR_clear_error(); // the end of the input reads as an error
    return certificates;
}

// The subject's organisational units; the requirement holds only with exactly one.
std::vector<std::string> organisationalUnits(X509* certificate) {
    std::vector<std::string> units;
    X509_NAME* subject = X509_get_subject_name(certificate);
    // The search starts after the given index, so -1 begins at the first entry and each result
    // leads to the next; a negative answer ends it.
    for (int i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_organizationalUnitName, i)) {
        unsigned char* utf8 = nullptr;
        int size = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i)));
        if (size < 0)
            continue;
        // Taking the length along keeps a zero byte inside the name as part of it, so a name can't
        // match a team by its beginning alone.
        units.emplace_back(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(size));
        // The UTF-8 text is a buffer OpenSSL allocated for this call, and the string above has its
        // own copy.
        OPENSSL_free(utf8);
    }
    return units;
}

Failure fail(Status status, std::string text) {
    return Failure{static_cast<std::int32_t>(status), std::move(text)};
}

// The signature and its chain, then who signed: one signer, allowed to sign code, of the team.
std::optional<Failure> checkSignature(const std::string& manifest, const std::string& signature,
                                      const Requirement& requirement, X509* root) {
    // The store holds the requirement's root and nothing else; the system's certificates are not
    // loaded, so a chain has to end at this root. The store takes its own reference, and `root`
    // stays the caller's.
    Store store(X509_STORE_new());
    if (!store || X509_STORE_add_cert(store.get(), root) != 1)
        return fail(Status::requirement, "requirement: " + takeOpenSslErrors());
    // CMS checks chains for S/MIME signing by default; a code-signing leaf is checked below instead.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

    Bio signatureBio = memoryBio(signature);
    Cms cms(d2i_CMS_bio(signatureBio.get(), nullptr));
    if (!cms)
        return fail(Status::invalidSignature, "the signature can't be read: " + takeOpenSslErrors());
    // A signature can carry its own content. Only the detached form is accepted, so that what gets
    // verified is the manifest file itself.
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1)
        return fail(Status::invalidSignature, "the signature is not a detached signature");
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // Counted before verifying, so the checks on the certificate further down concern the one
    // party that signed. The list belongs to `cms` and is not freed here.
    if (!infos || sk_CMS_SignerInfo_num(infos) != 1)
        return fail(Status::invalidSignature, "the signature must have exactly one signer");

    Bio content = memoryBio(manifest);
    // No extra certificates are passed, so the signer's certificate and the ones between it and
    // the root must come inside the signature. The binary flag keeps line ends as they are; `sign`
    // sets it too, and without it on both sides the digests could differ. No time is set on the
    // store, so certificates are judged by the current time.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1)
        return fail(Status::invalidSignature, "the signature doesn't verify: " + takeOpenSslErrors());

    // OpenSSL fills in the signers only when verification has succeeded, so this must follow it.
    // The list points into `cms`, which has to stay alive while `leaf` is used.
    SignerList signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) != 1)
        return fail(Status::invalidSignature, "the signature must have exactly one signer");
    X509* leaf = sk_X509_value(signers.get(), 0);
    // Both tests are needed: for a certificate without the extended usage extension OpenSSL
    // reports every usage as allowed, so the mask alone would let it through.
    if (!(X509_get_extension_flags(leaf) & EXFLAG_XKUSAGE) ||
        !(X509_get_extended_key_usage(leaf) & XKU_CODE_SIGN))
        return fail(Status::requirementNotMet, "the signer's certificate is not for code signing");
    // Key usage is optional here: a certificate without that extension reports all bits set and
    // passes.
    if (!(X509_get_key_usage(leaf) & KU_DIGITAL_SIGNATURE))
        return fail(Status::requirementNotMet, "the signer's certificate may not sign");
    auto units = organisationalUnits(leaf);
    // The comparison is exact, including case. With two units the message reads "2 teams", with
    // none "0 teams"; a single wrong one is quoted by name.
    if (units.size() != 1 || units.front() != requirement.team) {
        std::string found =
            units.size() == 1 ? "\"" + shown(units.front()) + "\"" : std::to_string(units.size()) + " teams";
        return fail(Status::requirementNotMet,
                    "the signer's team is " + found + ", not \"" + shown(requirement.team) + "\"");
    }
    return std::nullopt;
}

// The tree on disk against the sealed one, first difference in path order. Names and kinds are
// compared before any file is hashed, so a missing or added file is found without reading it all.
std::optional<Failure> checkResources(const fs::path& root, const Tree& sealed) {
    Tree actual;
    try {
        // A listing without hashes is enough for the first pass; the second pass hashes only paths
        // that both sides have.
        actual = scan(root, false);
    } catch (const Refusal& refusal) {
        return fail(Status::sealedResources, refusal.what());
    }
    auto changed = [](const std::string& path) {
        return fail(Status::sealedResources, "a sealed resource is missing or invalid: " + shown(path));
    };
    auto s = sealed.begin();
    auto a = actual.begin();
    // Walks both sorted lists side by side, advancing together only on equal paths. With A and C
    // sealed and A, B and C on disk, A matches, then B sorts before C and is reported as added.
    // With A and B sealed and only A on disk, the disk list ends first and B is reported as
    // missing.
    while (s != sealed.end() || a != actual.end()) {
        // Since both lists are sorted, a sealed path below the current one on disk can't turn up
        // later, so it is missing.
        if (a == actual.end() || (s != sealed.end() && s->first < a->first))
            return changed(s->first);
        if (s == sealed.end() || a->first < s->first)
            return fail(Status::sealedResources, "a file that isn't sealed was added: " + shown(a->first));
        const Entry& want = s->second;
        const Entry& have = a->second;
        // Links are compared by target and files by execute bit; the other fields don't apply to
        // the kind or aren't filled in yet.
        if (want.link != have.link ||
            (want.link ? want.target != have.target : want.executable != have.executable))
            return changed(s->first);
        ++s;
        ++a;
    }
    for (const auto& [path, want] : sealed) {
        if (want.link)
            continue;
        bool executable = false;
        try {
            // The hash call is what sets `executable`, so it must stay on the left of the `||`.
            if (sha256OfFile(root / path, executable) != want.sha256 || executable != want.executable)
                return changed(path);
        } catch (const std::exception&) {
            // A file that was listed but can't be read now, for instance because it has been
            // removed since, counts as changed.
            return changed(path);
        }
    }
    return std::nullopt;
}

// The seal's folder holds the manifest and the signature and nothing else; neither may be a link.
std::optional<Failure> checkSealFolder(const fs::path& root) {
    std::error_code error;
    // The link itself is examined, so a link standing in for either folder makes the bundle count
    // as not signed. Both levels are tested, as a link at the upper one would lead the lower path
    // elsewhere.
    for (const char* folder : {"Contents", "Contents/_CodeSignature"}) {
        if (!fs::is_directory(fs::symlink_status(root / folder, error)))
            return fail(Status::notSigned, "the bundle is not signed: no " + std::string(signatureFolder));
    }
    for (std::string_view name : {manifestName, signatureName}) {
        if (!fs::is_regular_file(fs::symlink_status(root / signatureFolder / name, error)))
            return fail(Status::notSigned, "the bundle is not signed: no " + std::string(signatureFolder) +
                                               "/" + std::string(name));
    }
    // `scan` leaves this folder out, so an extra file in it would go unnoticed without this loop.
    fs::directory_iterator it(root / signatureFolder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name != manifestName && name != signatureName)
            return fail(Status::sealedResources, "a file that isn't sealed was added: " +
                                                     shown(std::string(signatureFolder) + "/" + name));
    }
    // Covers a folder that couldn't be opened and a step that failed midway, since either ends the
    // loop early.
    if (error)
        return fail(Status::unreadable,
                    "unreadable: " + std::string(signatureFolder) + ": " + error.message());
    return std::nullopt;
}

// "Pelloro.app/" and "Pelloro.app" name the same bundle; relative paths are taken from the latter.
fs::path bundleRoot(const fs::path& bundle) {
    // A path ending in a slash has an empty file name, and its parent path is the same path
    // without the slash.
    return bundle.has_filename() ? bundle : bundle.parent_path();
}

} // namespace

std::optional<BundleSignature::Failure> CmsBundleSignature::verify(const fs::path& bundlePath,
                                                                   const Requirement& requirement) const {
    ErrorQueueGuard guard;
    const fs::path bundle = bundleRoot(bundlePath);
    // Empty values are refused up front, because an empty requirement would equal an empty
    // identifier or unit in the bundle.
    if (requirement.identifier.empty() || requirement.team.empty())
        return fail(Status::requirement, "requirement: no identifier or team");
    // Blank text gets its own message, to tell a root that was never supplied from one that can't
    // be parsed.
    if (requirement.rootPem.find_first_not_of(" \t\r\n") == std::string::npos)
        return fail(Status::requirement, "requirement: no root certificate is built in");
    Certificates roots = readCertificates(requirement.rootPem);
    // Exactly one root is accepted; with two, only the first would be used below.
    if (sk_X509_num(roots.get()) != 1)
        return fail(Status::requirement, "requirement: the root certificate can't be read");

    std::error_code error;
    if (!fs::is_directory(fs::status(bundle, error)))
        return fail(Status::unreadable, "unreadable: " + shown(bundle.string()) + " is not a bundle folder");
    if (auto failure = checkSealFolder(bundle))
        return failure;

    std::string manifestBytes;
    std::string signatureBytes;
    // Each file is read once, and the bytes whose signature is checked are the same ones parsed
    // afterwards, with no second read in between.
    try {
        manifestBytes = readSmallFile(bundle / signatureFolder / manifestName, manifestLimit);
        signatureBytes = readSmallFile(bundle / signatureFolder / signatureName, signatureLimit);
    } catch (const std::exception& e) {
        return fail(Status::unreadable, std::string("unreadable: ") + shown(e.what()));
    }
    if (auto failure =
            checkSignature(manifestBytes, signatureBytes, requirement, sk_X509_value(roots.get(), 0)))
        return failure;

    auto manifest = parseManifest(manifestBytes);
    if (!manifest)
        return fail(Status::sealedResources, "the manifest is malformed");
    // The team's certificate may sign several apps, so a valid seal alone doesn't show that this
    // is the app asked for.
    if (manifest->identifier != requirement.identifier)
        return fail(Status::requirementNotMet, "the signed identifier is \"" + shown(manifest->identifier) +
                                                   "\", not \"" + shown(requirement.identifier) + "\"");
    if (auto failure = checkResources(bundle, manifest->tree))
        return failure;

    // Info.json is sealed like every file, so from here on its contents are the signer's.
    std::optional<std::string> infoIdentifier;
    try {
        infoIdentifier = identifierOfInfo(readSmallFile(bundle / "Contents/Info.json", infoLimit));
    } catch (const std::exception&) {
        return fail(Status::unreadable, "unreadable: no Contents/Info.json");
    }
    // A missing identifier is unequal to any text, so it is refused here as well and shown as
    // empty quotes.
    if (infoIdentifier != requirement.identifier)
        return fail(Status::requirementNotMet, "Info.json's identifier is \"" +
                                                   shown(infoIdentifier.value_or("")) + "\", not \"" +
                                                   shown(requirement.identifier) + "\"");
    return std::nullopt;
}

void CmsBundleSignature::sign(const fs::path& bundlePath, const SigningIdentity& identity) {
    ErrorQueueGuard guard;
    const fs::path bundle = bundleRoot(bundlePath);
    std::string info;
    try {
        info = readSmallFile(bundle / "Contents/Info.json", infoLimit);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("can't read Contents/Info.json: ") + e.what());
    }
    // This identifier goes into the manifest, and `verify` later compares both it and the one in
    // Info.json with the requirement.
    auto identifier = identifierOfInfo(info);
    if (!identifier || identifier->empty())
        throw std::runtime_error("Contents/Info.json has no \"identifier\"");

    Bio keyBio = memoryBio(identity.keyPem);
    Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw std::runtime_error("can't read the private key: " + takeOpenSslErrors());
    Certificates certificates = readCertificates(identity.certificatePem);
    if (sk_X509_num(certificates.get()) != 1)
        throw std::runtime_error("the certificate file must hold exactly one certificate");
    X509* certificate = sk_X509_value(certificates.get(), 0);
    // A key and certificate that don't belong together are caught here with a clear message,
    // before the tree is hashed.
    if (X509_check_private_key(certificate, key.get()) != 1)
        throw std::runtime_error("the private key doesn't belong to the certificate");
    // These certificates are embedded in the signature, where `verify` looks for the links between
    // the signer and the root. The list may be empty when the root issued the signer's certificate
    // directly.
    Certificates chain = readCertificates(identity.chainPem);

    // The old seal is replaced only once the new one is made, so a failure leaves the bundle as it was.
    std::string manifest;
    try {
        // The listing skips an existing seal, so signing an unchanged bundle again gives the same
        // manifest. JSON text must be UTF-8, and `dump` throws on a path that isn't.
        manifest = manifestJson(*identifier, scan(bundle, true)).dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("a file name is not valid UTF-8");
    }

    Bio content = memoryBio(manifest);
    // Detached and binary are what `checkSignature` expects; the manifest is written as a file of
    // its own and its bytes are signed unaltered.
    Cms cms(CMS_sign(certificate, key.get(), chain.get(), content.get(), CMS_DETACHED | CMS_BINARY));
    if (!cms)
        throw std::runtime_error("can't sign: " + takeOpenSslErrors());
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms.get()) != 1)
        throw std::runtime_error("can't encode the signature: " + takeOpenSslErrors());
    char* der = nullptr;
    // The pointer leads into the BIO's own memory, so `out` must live until the signature has been
    // written.
    long derSize = BIO_get_mem_data(out.get(), &der);

    const fs::path folder = bundle / signatureFolder;
    std::error_code error;
    // Removing a folder that doesn't exist is no error, so a first signing passes here too.
    // Clearing it whole also drops stray files that `checkSealFolder` would refuse.
    fs::remove_all(folder, error);
    if (error)
        throw std::runtime_error("can't remove the old signature: " + error.message());
    fs::create_directories(folder, error);
    if (error)
        throw std::runtime_error("can't create " + std::string(signatureFolder) + ": " + error.message());
    auto write = [&](std::string_view name, std::string_view bytes) {
        const fs::path path = folder / name;
        // The "x" makes opening fail if the name already exists; in a folder just made anew,
        // nothing should be there to overwrite.
        File file(std::fopen(path.c_str(), "wbx"));
        // The flush brings out write errors while they can still be reported, because `closeFile`
        // ignores the result of closing.
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
            std::fflush(file.get()) != 0)
            throw std::system_error(errno, std::generic_category(), "can't write " + path.string());
    };
    // The manifest goes first: if writing stops before the signature file exists, `verify` calls
    // the bundle not signed.
    write(manifestName, manifest);
    write(signatureName, std::string_view(der, static_cast<std::size_t>(derSize)));
}

} // namespace pelloro
