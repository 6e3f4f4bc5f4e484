// The application manifest's checks: the shipped manifest passes, and each
// way a manifest can go wrong is named.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ManifestCheck.h"

namespace {

std::string Shipped() {
    std::ifstream f(SHIPPED_MANIFEST, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(ManifestCheck, TheShippedManifestPasses) {
    std::string xml = Shipped();
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(Joined(manifest::Problems(xml)), "");
}

TEST(ManifestCheck, EachFaultOfTheManifestIsNamed) {
    const std::string xml = Shipped();
    const std::string trust = "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\">";
    const struct {
        const char* what;
        std::string manifest;
        const char* problem;   // a part of the one expected problem line
    } cases[] = {
        {"runs as the invoker", Replaced(xml, "requireAdministrator", "asInvoker"), "level is \"asInvoker\", not \"requireAdministrator\""},
        {"the namespace XP rejects", Replaced(xml, trust, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">"), "xmlns is \"urn:schemas-microsoft-com:asm.v3\""},
        {"two namespace declarations (KB 921337)", Replaced(xml, trust, "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\" xmlns:v2=\"urn:schemas-microsoft-com:asm.v2\">"),
         "exactly one attribute"},
        {"Windows 8.1 missing", Replaced(xml, "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", ""), "no supportedOS entry for Windows 8.1"},
        {"an id of no system", Replaced(xml, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/><supportedOS Id=\"{00000000-0000-0000-0000-000000000000}\"/>"),
         "unknown supportedOS entry"},
        {"common controls 6", Replaced(xml, "</assembly>", "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"/></dependentAssembly></dependency></assembly>"),
         "Microsoft.Windows.Common-Controls"},
        {"no trust section", Replaced(Replaced(xml, "<trustInfo ", "<trust "), "</trustInfo>", "</trust>"), "<assembly> has 0 <trustInfo> elements"},
        {"not well-formed", Replaced(xml, "</trustInfo>", "</trustinfo>"), "</trustinfo> closes <trustInfo>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto problems = manifest::Problems(c.manifest);
        ASSERT_EQ(problems.size(), 1u) << Joined(problems);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

TEST(ManifestCheck, XmlThatIsNotWellFormedIsRefusedWithItsLine) {
    const struct {
        const char* xml;
        const char* fault;   // empty: well-formed
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<a x='1' y=\"&amp;&#60;&#x3C;\"><!-- c --><b/><![CDATA[<&>]]>t&lt;</a>\n", ""},
        {"\xEF\xBB\xBF<a/>", ""},
        {"<a><b></a></b>", "line 1: </a> closes <b>"},
        {"<a>\n<b>\n</a>", "line 3: </a> closes <b>"},
        {"<a x='1' x='2'/>", "attribute x given twice"},
        {"<a x=1/>", "quoted value expected for attribute x"},
        {"<a x='<'/>", "'<' in the value of attribute x"},
        {"<a>&nbsp;</a>", "unknown reference &nbsp;"},
        {"<a>&</a>", "'&' that starts no reference"},
        {"<a><!-- a -- b --></a>", "\"--\" inside a comment"},
        {"<a/><b/>", "content after the root element"},
        {"<a>", "<a> is never closed"},
        {"", "no root element"},
        {"<!DOCTYPE a><a/>", "document types are not accepted"},
        {"<a b='1'c='2'/>", "space expected before an attribute of <a>"},
    };
    for (const auto& c : cases) {
        std::string fault = manifest::XmlFault(c.xml);
        if (*c.fault == 0) EXPECT_EQ(fault, "") << c.xml;
        else EXPECT_NE(fault.find(c.fault), std::string::npos) << c.xml << " gave: " << fault;
    }
}

} // namespace
