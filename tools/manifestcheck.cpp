// manifestcheck <image.exe>...: fails the build when a linked program lacks
// its application manifest or carries a wrong one.
#include <cstdio>
#include <fstream>
#include <iterator>
#include "ManifestCheck.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: manifestcheck <image.exe>...\n");
        return 2;
    }
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        std::ifstream f(argv[a], std::ios::binary);
        pe::Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (!f.good() && !f.eof()) {
            std::fprintf(stderr, "%s: cannot read the image\n", argv[a]);
            status = 1;
            continue;
        }
        try {
            std::optional<std::string> xml = manifest::ImageManifest(bytes);
            if (!xml) {
                std::fprintf(stderr, "%s: no application manifest (RT_MANIFEST, id 1)\n", argv[a]);
                status = 1;
                continue;
            }
            for (const std::string& problem : manifest::Problems(*xml)) {
                std::fprintf(stderr, "%s: manifest: %s\n", argv[a], problem.c_str());
                status = 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.what());
            status = 1;
        }
    }
    return status;
}
