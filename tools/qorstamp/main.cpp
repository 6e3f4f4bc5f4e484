// qorstamp: stamps the linked program with its resource-string id map (the
// section "QOR.DRC") and its build identity ("QOR_TRX_GUID").
//
//   qorstamp <image.exe> --drc <idmap.txt>
//   qorstamp --list-resources <image>
//
// The second form lists the resources as our reader reads them, one line
// each, "type name language size sha256", for the tests that compare them
// with an independent reader (scripts/check-pe-images).
//
// The id map file holds the section's bytes as they are (UTF-16LE text). The
// image is replaced only when stamping succeeded; an image that was stamped
// before is refused and left as it is.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "pe/Identity.h"
#include "pe/Image.h"
#include "pe/Resources.h"
#include "pe/Sha256.h"

namespace {

bool ReadWholeFile(const std::filesystem::path& path, pe::Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool WriteWholeFile(const std::filesystem::path& path, const pe::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

int Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "qorstamp: %s: %s\n", path.c_str(), message.c_str());
    return 1;
}

int ListResources(const std::filesystem::path& image) {
    pe::Bytes bytes;
    if (!ReadWholeFile(image, bytes)) return Fail(image.string(), "cannot read the image");
    try {
        pe::ResourceTree tree = pe::ReadResources(bytes, pe::ReadImage(bytes));
        for (const pe::Resource& r : tree.Resources) {
            pe::Sha256 hash;
            hash.Update(r.Data.data(), r.Data.size());
            std::string digest;
            for (uint8_t b : hash.Final()) {
                static const char kHex[] = "0123456789abcdef";
                digest += kHex[b >> 4];
                digest += kHex[b & 15];
            }
            std::printf("%s %s %u %zu %s\n", rtl::ToUtf8(r.Type.Text()).c_str(), rtl::ToUtf8(r.Name.Text()).c_str(),
                        static_cast<unsigned>(r.Language), r.Data.size(), digest.c_str());
        }
    } catch (const rtl::Exception& e) {
        return Fail(image.string(), e.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--list-resources") return ListResources(argv[2]);
    if (argc != 4 || std::string(argv[2]) != "--drc") {
        std::fprintf(stderr, "usage: qorstamp <image.exe> --drc <idmap.txt>\n       qorstamp --list-resources <image>\n");
        return 2;
    }
    const std::filesystem::path image = argv[1];
    const std::filesystem::path idMap = argv[3];
    pe::Bytes imageBytes, idMapBytes;
    if (!ReadWholeFile(image, imageBytes)) return Fail(image.string(), "cannot read the image");
    if (!ReadWholeFile(idMap, idMapBytes)) return Fail(idMap.string(), "cannot read the id map");

    pe::Bytes stamped;
    std::vector<rtl::WideString> notes;
    try {
        stamped = pe::StampImage(imageBytes, idMapBytes, &notes);
    } catch (const rtl::Exception& e) {
        return Fail(image.string(), e.what());
    }
    for (const rtl::WideString& note : notes) std::printf("qorstamp: %s: %s\n", image.string().c_str(), rtl::ToUtf8(note).c_str());

    // Write beside the image and rename, so a failed write never leaves a
    // half-stamped program behind.
    std::filesystem::path temporary = image;
    temporary += ".qorstamp";
    if (!WriteWholeFile(temporary, stamped)) {
        std::filesystem::remove(temporary);
        return Fail(temporary.string(), "cannot write the stamped image");
    }
    std::error_code error;
    std::filesystem::rename(temporary, image, error);
    if (error) {
        std::filesystem::remove(temporary);
        return Fail(image.string(), "cannot replace the image: " + error.message());
    }
    return 0;
}
