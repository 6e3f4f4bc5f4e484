// dfmc: compiles a text form description (.dfm) to the binary form ("TPF0")
// that the program embeds as an RCDATA resource.
//
//   dfmc <in.dfm> <out.bin>
//
// Errors name the file, line and column; on error no output file is left.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "rtl/FormDesc.h"

namespace {

bool ReadWhole(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Writes beside the target and renames, so a failed run leaves no half file.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        std::remove(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dfmc <in.dfm> <out.bin>\n");
        return 2;
    }
    const char* input = argv[1];
    const std::string output = argv[2];
    std::string text;
    if (!ReadWhole(input, text)) {
        std::fprintf(stderr, "dfmc: cannot read %s: %s\n", input, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> binary;
    try {
        binary = rtl::FormTextToBinary(text);
    } catch (const rtl::EParserError& e) {
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", input, e.Line(), e.Column(), e.Reason().c_str());
        std::remove(output.c_str());
        return 1;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "%s: error: %s\n", input, e.what());
        std::remove(output.c_str());
        return 1;
    }
    if (!WriteWhole(output, binary)) {
        std::fprintf(stderr, "dfmc: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
