// symtab: adds the symbol table section ".qorsym" to a linked Windows image,
// derived from its debug information by the toolchain's own nm and objdump.
//
//   symtab <image> --debug <file> --nm <nm> --objdump <objdump> --source-root <dir>
//
// <file> is the image itself or its side file of debug information (both
// hold the same addresses). Functions are the text symbols of `nm -n`, each
// up to the next one; lines are the rows of `objdump --dwarf=decodedline`.
// The layout of the section is described in platform/win/StackTrace.cpp. The
// image is replaced only when the section was added; an image that has the
// section already is refused.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pe/Image.h"
#include "pe/ImageWriter.h"
#include "pe/Structures.h"

namespace {

constexpr char kSectionName[] = ".qorsym";
constexpr size_t kMaxRows = 0xFFFF;   // rows per function: a 16-bit count

struct Function {
    uint64_t address = 0;
    uint64_t end = 0;
    std::string name;
    std::vector<std::pair<uint64_t, std::pair<uint32_t, uint32_t>>> rows;   // address -> (line, file)
    // The function's first line and its file: the first row at its lowest address.
    uint32_t firstLine = 0, firstFile = 0;
};

struct Failure {
    std::string message;
};

std::string Run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) throw Failure{"cannot run " + command};
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The source tree's root, as an absolute path with a trailing "/".
std::string g_sourceRoot;

// Paths as the report shows them: relative to the source tree for our own
// files, the last two parts for the toolchain's headers. The compiler records
// our files either absolute or relative to the build folder, depending on how
// it was called (a compiler cache may rewrite the paths), so both are read.
std::string ShortPath(std::string path) {
    if (!g_sourceRoot.empty() && path.rfind(g_sourceRoot, 0) == 0) return path.substr(g_sourceRoot.size());
    while (path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0) path.erase(0, path.find('/') + 1);
    if (!path.empty() && path[0] == '/') {
        size_t last = path.rfind('/');
        size_t before = last == std::string::npos || last == 0 ? std::string::npos : path.rfind('/', last - 1);
        if (before != std::string::npos) path = path.substr(before + 1);
    }
    return path;
}

void AppendUleb(std::string& out, uint64_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out += static_cast<char>(b);
    } while (v);
}

void AppendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void AppendU16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

bool ReadWholeFile(const std::filesystem::path& path, pe::Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// 32-bit symbols carry the C prefix "_" before the name the compiler made.
std::vector<Function> ReadFunctions(const std::string& nm, const std::string& debugFile, uint64_t textEnd,
                                    bool underscorePrefix) {
    std::istringstream in(Run(Quote(nm) + " -n --defined-only " + Quote(debugFile)));
    std::vector<Function> functions;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        if (type != "t" && type != "T") continue;
        if (name.empty() || name[0] == '.') continue;   // section and local labels
        if (underscorePrefix && name[0] == '_') name.erase(0, 1);
        uint64_t at = std::stoull(address, nullptr, 16);
        if (!functions.empty() && functions.back().address == at) continue;   // an alias: the first name stays
        functions.push_back({at, 0, name, {}});
    }
    for (size_t i = 0; i < functions.size(); ++i)
        functions[i].end = i + 1 < functions.size() ? functions[i + 1].address : textEnd;
    return functions;
}

void ReadLines(const std::string& objdump, const std::string& debugFile, std::vector<Function>& functions,
               std::vector<std::string>& files) {
    std::istringstream in(Run(Quote(objdump) + " --dwarf=decodedline " + Quote(debugFile)));
    std::map<std::string, uint32_t> fileIndex;
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) {
            current = ShortPath(line.substr(0, line.size() - 1));
            continue;
        }
        if (line.rfind("CU: ", 0) == 0 && line.back() == ':') {
            current = ShortPath(line.substr(4, line.size() - 5));
            continue;
        }
        std::istringstream fields(line);
        std::string name, number, address;
        if (!(fields >> name >> number >> address)) continue;
        if (address.rfind("0x", 0) != 0 || number.find_first_not_of("0123456789") != std::string::npos) continue;
        uint64_t at = std::stoull(address, nullptr, 16);
        uint32_t lineNumber = static_cast<uint32_t>(std::stoul(number));
        auto it = std::upper_bound(functions.begin(), functions.end(), at,
                                   [](uint64_t a, const Function& f) { return a < f.address; });
        if (it == functions.begin()) continue;
        Function& f = *(it - 1);
        if (at >= f.end) continue;
        auto [entry, added] = fileIndex.emplace(current, static_cast<uint32_t>(files.size()));
        if (added) files.push_back(current);
        f.rows.push_back({at, {lineNumber, entry->second}});
    }
    for (Function& f : functions) {
        std::stable_sort(f.rows.begin(), f.rows.end(), [](auto& a, auto& b) { return a.first < b.first; });
        // The first row is the function's own line (its opening); at an
        // address without a prologue the body's first line follows it there.
        if (!f.rows.empty()) {
            f.firstLine = f.rows.front().second.first;
            f.firstFile = f.rows.front().second.second;
        }
        // One row per address (the last one there: the earlier ones cover no
        // code) and none that repeats the one before.
        std::vector<std::pair<uint64_t, std::pair<uint32_t, uint32_t>>> kept;
        for (size_t i = 0; i < f.rows.size(); ++i) {
            if (i + 1 < f.rows.size() && f.rows[i + 1].first == f.rows[i].first) continue;
            if (!kept.empty() && kept.back().second == f.rows[i].second) continue;
            kept.push_back(f.rows[i]);
        }
        if (kept.size() > kMaxRows) kept.resize(kMaxRows);
        f.rows = std::move(kept);
    }
}

std::string BuildSection(const std::vector<Function>& functions, const std::vector<std::string>& files,
                         uint64_t imageBase) {
    std::string table, lines, strings;
    std::map<std::string, uint32_t> pooled;
    auto pool = [&](const std::string& s) {
        auto [it, added] = pooled.emplace(s, static_cast<uint32_t>(strings.size()));
        if (added) strings.append(s).push_back('\0');
        return it->second;
    };
    for (const Function& f : functions) {
        const uint32_t rva = static_cast<uint32_t>(f.address - imageBase);
        const uint32_t lineOffset = static_cast<uint32_t>(lines.size());
        uint64_t previousAddress = f.address;
        int64_t previousLine = f.firstLine;
        uint32_t previousFile = f.firstFile;
        for (const auto& [at, where] : f.rows) {
            AppendUleb(lines, at - previousAddress);
            int64_t delta = int64_t(where.first) - previousLine;
            const uint64_t zigzag = static_cast<uint64_t>((delta << 1) ^ (delta >> 63));
            const bool fileChanges = where.second != previousFile;
            AppendUleb(lines, zigzag << 1 | (fileChanges ? 1 : 0));
            if (fileChanges) AppendUleb(lines, where.second);
            previousAddress = at;
            previousLine = where.first;
            previousFile = where.second;
        }
        AppendU32(table, rva);
        AppendU32(table, static_cast<uint32_t>(f.end - f.address));
        AppendU32(table, pool(f.name));
        AppendU32(table, lineOffset);
        AppendU32(table, f.firstLine);
        AppendU16(table, static_cast<uint16_t>(f.firstFile));
        AppendU16(table, static_cast<uint16_t>(f.rows.size()));
    }
    std::string fileTable;
    for (const std::string& file : files) AppendU32(fileTable, pool(file));

    const uint32_t headerSize = 28;
    std::string out = "QSYM";
    AppendU32(out, 2);
    AppendU32(out, static_cast<uint32_t>(functions.size()));
    AppendU32(out, static_cast<uint32_t>(files.size()));
    AppendU32(out, static_cast<uint32_t>(headerSize + table.size()));
    AppendU32(out, static_cast<uint32_t>(headerSize + table.size() + fileTable.size()));
    AppendU32(out, static_cast<uint32_t>(headerSize + table.size() + fileTable.size() + lines.size()));
    return out + table + fileTable + lines + strings;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    if (argc != 10 || !options.count("--debug") || !options.count("--nm") || !options.count("--objdump") ||
        !options.count("--source-root")) {
        std::fprintf(stderr,
                     "usage: symtab <image> --debug <file> --nm <nm> --objdump <objdump> --source-root <dir>\n");
        return 2;
    }
    g_sourceRoot = std::filesystem::absolute(options["--source-root"]).lexically_normal().generic_string();
    if (!g_sourceRoot.empty() && g_sourceRoot.back() != '/') g_sourceRoot += '/';
    const std::filesystem::path image = argv[1];
    try {
        pe::Bytes bytes;
        if (!ReadWholeFile(image, bytes)) throw Failure{"cannot read the image"};
        pe::Image parsed = pe::ReadImage(bytes);
        if (parsed.FindSection(kSectionName)) throw Failure{"the image has a symbol table already"};
        const pe::Section* text = parsed.FindSection(".text");
        if (!text) throw Failure{"the image has no .text section"};
        const uint64_t textEnd = parsed.ImageBase + text->VirtualAddress + text->VirtualExtent();

        std::vector<Function> functions = ReadFunctions(options["--nm"], options["--debug"], textEnd, !parsed.Is64);
        std::vector<std::string> files;
        ReadLines(options["--objdump"], options["--debug"], functions, files);
        std::string section = BuildSection(functions, files, parsed.ImageBase);

        pe::ImageWriter writer(bytes, parsed);
        writer.AppendSection(kSectionName, static_cast<uint32_t>(section.size()),
                             pe::ScnCntInitializedData | pe::ScnMemRead);
        writer.Layout();
        pe::Bytes out = writer.Write([&](size_t, uint32_t, std::span<uint8_t> content) {
            std::memcpy(content.data(), section.data(), section.size());
        });
        std::filesystem::path temporary = image;
        temporary += ".symtab";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
            if (!file) throw Failure{"cannot write " + temporary.string()};
        }
        std::filesystem::rename(temporary, image);
        std::printf("symtab: %s: %zu functions, %zu files, section of %zu bytes (%.1f%% of the image)\n",
                    image.filename().string().c_str(), functions.size(), files.size(), section.size(),
                    100.0 * double(section.size()) / double(out.size()));
    } catch (const Failure& f) {
        std::fprintf(stderr, "symtab: %s: %s\n", image.string().c_str(), f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "symtab: %s: %s\n", image.string().c_str(), e.what());
        return 1;
    }
    return 0;
}
