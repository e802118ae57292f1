/*
 * Makes fresh keys, X.509 certificates and a small app folder for signing tests. The certificates
 * all come from issue; roots, intermediates and leaves differ in the Profile they pass and in
 * whether an issuer is given. Keys and certificates are handed out as PEM text, so an authority is
 * parsed again by readCertificate and readKey whenever it issues another certificate. makeChain
 * joins these steps into a root and a signer, while writeSampleBundle lays out the files and
 * TempFolder keeps a directory for as long as the object lives.
 */
#include "TestSigning.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <vector>

namespace pelloro::TestSigning {

namespace fs = std::filesystem;

namespace {

// Carries the free function in its type, so the pointers below need no room for a deleter. The
// call operator is a template so that one form fits each OpenSSL type.
template <auto fn> struct Deleter {
    template <class T> void operator()(T* p) const { fn(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

[[noreturn]] void failed(const char* what) {
    throw std::runtime_error(std::string("TestSigning: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        failed("can't make a key");
    return key;
}

Key readKey(const std::string& pem) {
    // The BIO reads straight from `pem` without copying it, so the string has to outlive it, as it
    // does within this call.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        failed("can't read a key");
    return key;
}

Certificate readCertificate(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        failed("can't read a certificate");
    return certificate;
}

std::string pemOf(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and readKey can load it without a
    // passphrase.
    if (PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        failed("can't write a key");
    char* data = nullptr;
    // `data` points into the BIO's own buffer; the string returned copies it before the BIO is
    // freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pemOf(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(bio.get(), certificate) != 1)
        failed("can't write a certificate");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The -1 appends the entry and the 0 gives it a component of its own, so the subject lists its
// fields in the order of the calls.
void addNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.data()),
                                   static_cast<int>(value.size()), -1, 0) != 1)
        failed("can't name a certificate");
}

// What sets one certificate apart from another. Both times are offsets from the moment of issue,
// so a negative notBefore means already valid and a negative notAfter already expired.
struct Profile {
    std::string commonName;
    std::string team; // the OU; none when empty
    std::chrono::seconds notBefore;
    std::chrono::seconds notAfter;
    bool authority = false;
    bool codeSigning = false;
};

// Issues a certificate for `subjectKey`; `issuer` null means self-signed.
Certificate issue(const Profile& profile, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey) {
    Certificate certificate(X509_new());
    X509_set_version(certificate.get(), X509_VERSION_3);
    Number serial(BN_new());
    // At most 63 bits fit in eight bytes with the sign bit clear, so the serial stays positive
    // without an extra byte.
    BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get()));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(profile.notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(profile.notAfter.count()));

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    addNameEntry(subject, "O", "Pelloro Test");
    if (!profile.team.empty())
        addNameEntry(subject, "OU", profile.team);
    addNameEntry(subject, "CN", profile.commonName);
    // The name is copied, so the subject must be complete by now: a self-signed certificate takes
    // it as its issuer's name too.
    X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : subject);
    X509_set_pubkey(certificate.get(), subjectKey);

    X509V3_CTX context;
    // The key identifiers are worked out from the certificates in this context, so the public key
    // has to be set before the extensions are made.
    X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
    std::vector<std::pair<int, std::string>> extensions = {
        {NID_basic_constraints, profile.authority ? "critical,CA:TRUE" : "critical,CA:FALSE"},
        {NID_key_usage, profile.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
        {NID_subject_key_identifier, "hash"},
        {NID_authority_key_identifier, "keyid:always"},
    };
    // A leaf without codeSigning still gets an extended key usage, only for another purpose.
    // Authorities get none.
    if (!profile.authority)
        extensions.emplace_back(NID_ext_key_usage, profile.codeSigning ? "codeSigning" : "emailProtection");
    // The order counts for a self-signed certificate: its authority key identifier is read from
    // its own subject key identifier, which an earlier pass must have added.
    for (const auto& [nid, value] : extensions) {
        Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
        if (!extension || X509_add_ext(certificate.get(), extension.get(), -1) != 1)
            failed("can't add an extension");
    }
    // The signature covers the fields and extensions, so it comes last. X509_sign returns the
    // signature's length, not 1, and 0 or less on failure.
    if (X509_sign(certificate.get(), issuerKey, EVP_sha256()) <= 0)
        failed("can't sign a certificate");
    return certificate;
}

Authority makeAuthority(const std::string& commonName, const Authority* issuer) {
    Key key = newKey();
    // Valid from a day ago until a year from now: the offsets are -86400 and 31536000 seconds.
    Profile profile{commonName, "", -std::chrono::hours(24), std::chrono::hours(24 * 365), true, false};
    // The issuer's parsed certificate and key are temporaries that last until the whole expression
    // ends. That is long enough, as the new certificate keeps copies and no pointer to either.
    Certificate certificate = issuer
                                  ? issue(profile, key.get(), readCertificate(issuer->certificatePem).get(),
                                          readKey(issuer->keyPem).get())
                                  : issue(profile, key.get(), nullptr, key.get());
    return Authority{pemOf(key.get()), pemOf(certificate.get())};
}

Profile leafProfile(const LeafOptions& options) {
    return Profile{options.commonName, options.team, options.notBefore,
                   options.notAfter,   false,        options.codeSigning};
}

} // namespace

Authority makeRoot(const std::string& commonName) {
    return makeAuthority(commonName, nullptr);
}

Authority makeIntermediate(const Authority& issuer, const std::string& commonName) {
    return makeAuthority(commonName, &issuer);
}

CmsBundleSignature::SigningIdentity makeLeaf(const Authority& issuer, const LeafOptions& options) {
    Key key = newKey();
    Certificate certificate =
        issue(leafProfile(options), key.get(), readCertificate(issuer.certificatePem).get(),
              readKey(issuer.keyPem).get());
    return {pemOf(key.get()), pemOf(certificate.get()), ""};
}

// The leaf's own key signs it, so no authority stands behind it. It is still marked CA:FALSE,
// because leafProfile leaves `authority` off.
CmsBundleSignature::SigningIdentity makeSelfSignedLeaf(const LeafOptions& options) {
    Key key = newKey();
    Certificate certificate = issue(leafProfile(options), key.get(), nullptr, key.get());
    return {pemOf(key.get()), pemOf(certificate.get()), ""};
}

Chain makeChain(const LeafOptions& options, bool withIntermediate) {
    Authority root = makeRoot();
    if (!withIntermediate)
        return {root, makeLeaf(root, options)};
    Authority intermediate = makeIntermediate(root);
    auto signer = makeLeaf(intermediate, options);
    // A verifier that holds just the root can't get from the leaf to it without the intermediate,
    // so the signer carries that along. A leaf issued by the root itself needs no such link.
    signer.chainPem = intermediate.certificatePem;
    return {root, signer};
}

void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // write may only fill the stream's buffer; flushing first lets an error such as a full disk
    // show in this test.
    if (!out.flush())
        failed("can't write a file");
}

fs::path writeSampleBundle(const fs::path& folder, const SampleBundle& sample) {
    const fs::path app = folder / sample.name;
    nlohmann::json info = {{"identifier", sample.identifier},
                           {"version", sample.version},
                           {"build", std::to_string(sample.build)},
                           {"notice", "Copyright Pelloro Test"}};
    writeFile(app / "Contents/Info.json", info.dump(2) + "\n");
    writeFile(app / "Contents/MacOS/Pelloro", "#!/bin/sh\necho Pelloro " + sample.version + "\n");
    // Adds the execute bits to whatever mode the file was created with, leaving its read and write
    // bits alone.
    fs::permissions(app / "Contents/MacOS/Pelloro",
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    writeFile(app / "Contents/Resources/PageStyle.css", "body { margin: 0; }\n");
    writeFile(app / "Contents/Resources/PageState.js", "window.pelloroState = {};\n");
    writeFile(app / "Contents/Resources/icons/status.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    // The target is relative to the link's own folder, so it leads to Contents/Resources/icons
    // wherever the bundle is moved. An existing link makes this throw, so a folder takes a bundle
    // of a given name once.
    fs::create_directory_symlink("icons", app / "Contents/Resources/Current");
    return app;
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pelloro-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` must be writable and holds the real path
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        failed("can't make a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The form with an error code doesn't throw on a file that can't be removed, which in a
    // destructor would end the process.
    fs::remove_all(path_, error);
}

} // namespace pelloro::TestSigning
