// The application manifest as the built programs carry it: read back from
// the stamped images with the project's PE reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ChildProcess.h"
#include "ManifestCheck.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/Structures.h"

namespace {

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

TEST(Manifest, BothProgramsCarryTheShippedManifestAfterStamping) {
    const std::string source = ReadAll(e2e::OwnFolder() + L"" MANIFEST_SOURCE_REL);
    ASSERT_FALSE(source.empty());
    for (const wchar_t* program : {L"" MARROWIND_EXE_REL, L"" MARROWIND_REGFAIL_EXE_REL}) {
        SCOPED_TRACE(std::string(program, program + wcslen(program)));
        const std::string image = ReadAll(e2e::OwnFolder() + program);
        ASSERT_FALSE(image.empty());
        pe::ByteView file(reinterpret_cast<const uint8_t*>(image.data()), image.size());

        // Exactly one manifest, the loader's id 1, language-neutral like the other resources.
        pe::ResourceTree tree = pe::ReadResources(file, pe::ReadImage(file));
        int manifests = 0;
        for (const pe::Resource& r : tree.Resources) {
            if (r.Type.IsName() || r.Type.Id() != 24) continue;
            ++manifests;
            EXPECT_EQ(r.Name, pe::ResourceId(uint16_t(1)));
            EXPECT_EQ(r.Language, 0);
        }
        EXPECT_EQ(manifests, 1);

        std::optional<std::string> xml = manifest::ImageManifest(file);
        ASSERT_TRUE(xml.has_value());
        EXPECT_EQ(*xml, source);
        EXPECT_EQ(manifest::XmlFault(*xml), "");
        for (const std::string& problem : manifest::Problems(*xml)) ADD_FAILURE() << problem;

        // The image is the stamped one: its identity is no longer the placeholder.
        const pe::Resource* guid = tree.Find(pe::RtRcData, pe::ResourceId(u"QOR_TRX_GUID"), 0);
        ASSERT_NE(guid, nullptr);
        std::u16string identity(guid->Data.size() / 2, u'\0');
        std::memcpy(identity.data(), guid->Data.data(), identity.size() * 2);
        EXPECT_EQ(identity.find(u"XXXXXXXX"), std::u16string::npos) << "the image was not stamped";
    }
}

} // namespace
