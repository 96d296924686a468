// The security facade end to end through the public C++ interface: create a
// keychain, generate a key pair, attach a device certificate, sign, export;
// openssl checks every artefact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "VORKCoreCommC/security/VORKSecurity.h"

namespace {

namespace fs = std::filesystem;

// Whether a shell command succeeds.
bool run(const std::string &command) { return std::system(command.c_str()) == 0; }

void write(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(PublicSecurity, FacadeSignsAndExportsWhatOpensslReads) {
    char pattern[] = "/tmp/vork-public-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const std::string d = dir.string();
    vork::VORKSecurity security((dir / "agent.keychain").string());

    vork::DomainError error;
    auto pair = security.generateKeyPair(&error);
    ASSERT_TRUE(pair) << error.description;

    // Public key: DER SubjectPublicKeyInfo, not armoured, RSA 2048.
    auto publicKey = pair->exportPublicKey(nullptr);
    ASSERT_TRUE(publicKey);
    EXPECT_NE(publicKey->substr(0, 5), "-----");
    write(dir / "pub.der", *publicKey);
    EXPECT_TRUE(run("openssl pkey -pubin -inform DER -in " + d + "/pub.der -noout -text | grep -q '2048 bit'"));

    // Private key: encrypted PKCS#8, PEM; readable with the password only.
    auto privateKey = pair->exportPrivateKeyWithPassword("s3cret", nullptr);
    ASSERT_TRUE(privateKey);
    EXPECT_EQ(privateKey->rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    write(dir / "key.pem", *privateKey);
    EXPECT_TRUE(run("openssl pkey -in " + d + "/key.pem -passin pass:s3cret -noout 2>/dev/null"));
    EXPECT_FALSE(run("openssl pkey -in " + d + "/key.pem -passin pass:wrong -noout 2>/dev/null"));

    // A device certificate for the key, issued by a CA made here.
    ASSERT_TRUE(run("cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=CA' -keyout ca.key"
                    " -out ca.pem 2>/dev/null && openssl x509 -new -subj '/CN=agent/O=VORK Device Certificate'"
                    " -force_pubkey pub.der -keyform DER -CA ca.pem -CAkey ca.key -days 2 -outform DER -out dev.der"
                    " 2>/dev/null"));
    auto certificate = vork::VORKSecurityCertificate::certificateFromData(
        std::string(std::istreambuf_iterator<char>(std::ifstream(dir / "dev.der", std::ios::binary).rdbuf()), {}), nullptr);
    ASSERT_TRUE(certificate);
    EXPECT_TRUE(certificate->isDeviceCertificate());
    ASSERT_TRUE(security.saveIdentityCertificate(*certificate, nullptr));
    EXPECT_TRUE(security.verifyIdentityForCertificate(*certificate, nullptr));

    // The signature verifies with openssl against the exported public key.
    const std::string data = "the data the server asked to sign";
    auto signature = security.signatureOfData(data, &error);
    ASSERT_TRUE(signature) << error.description;
    write(dir / "data", data);
    write(dir / "sig", *signature);
    EXPECT_TRUE(run("openssl dgst -sha256 -verify " + d + "/pub.der -keyform DER -signature " + d + "/sig " + d +
                    "/data | grep -q 'Verified OK'"));
    EXPECT_FALSE(security.verifySignature(*signature, data, nullptr));

    EXPECT_TRUE(security.removeIdentity(nullptr));
    EXPECT_FALSE(security.isIdentityPresent(nullptr));
    fs::remove_all(dir);
}

}  // namespace
