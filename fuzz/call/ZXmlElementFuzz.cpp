// Walks the call engine's scanner over arbitrary bytes the way the session parser reads a stanza: the
// name, every attribute of the start tag, every child, each child looked up again by its name, and the
// children's children. The bytes sit in a heap block of exactly their size, so a read outside the view
// trips AddressSanitizer. Aborts when an invariant breaks.
#include "call/ZXmlElement.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The names of the start tag's attributes whose values the scanner reads whole, in order.
std::vector<std::string> attributeNames(ZXmlElement& e) {
    std::vector<std::string> names;
    e.SetCursor(e.Start());
    if (e.SkipToTag() < 0 || e.ScanName() < 0) {
        return names;
    }
    for (int i = 0; i < 16; ++i) {
        const int at = e.SkipSpaces();
        if (at < 0 || e.Buffer()[at] == '/' || e.Buffer()[at] == '>') {
            break;
        }
        const int end = e.ScanName();
        if (end < 0 || e.SkipPast('=') < 0 || e.SkipSpaces() < 0) {
            break;
        }
        const int quote = e.ReadByte();
        if (quote < 0 || e.SkipPast(static_cast<char>(quote)) < 0) {
            break;
        }
        names.emplace_back(e.Buffer() + at, static_cast<size_t>(end - at));
    }
    return names;
}

void walk(ZXmlElement& element, int depth) {
    require(element.Start() <= element.End(), "view ends before it starts");
    const int end = element.FindElementEnd(element.Start());
    require(end == -1 || (end > element.Start() && end <= element.End()), "element end outside the view");

    std::unique_ptr<ZString> name = element.GetName();
    require(name == nullptr || name->length <= element.End() - element.Start(), "name longer than the view");
    for (const std::string& attribute : attributeNames(element)) {
        std::unique_ptr<ZString> value = element.GetAttribute(attribute.c_str());
        require(value != nullptr, "an attribute read whole is reported absent");
        require(value->length <= element.End() - element.Start(), "value longer than the view");
    }
    element.GetAttribute("type");
    element.GetAttribute("id");

    ZXmlElement parent(element.Buffer(), element.Start(), element.End() - element.Start());
    int count = 0;
    while (std::unique_ptr<ZXmlElement> child = parent.NextChild()) {
        require(child->Start() >= element.Start() && child->End() <= element.End() &&
                    child->Start() < child->End(),
                "child outside its parent");
        if (count < 8) {
            std::unique_ptr<ZString> childName = child->GetName();
            if (childName != nullptr &&
                std::strlen(childName->c_str()) == static_cast<size_t>(childName->length)) {
                ZXmlElement lookup(element.Buffer(), element.Start(), element.End() - element.Start());
                std::unique_ptr<ZXmlElement> found = lookup.FindChild(childName->c_str());
                require(found != nullptr && found->Start() <= child->Start(),
                        "look-up by name missed a child");
            }
        }
        if (depth < 6 && count < 64) {
            walk(*child, depth + 1);
        }
        if (++count > 4096) {
            break;
        }
    }
    require(parent.NextChild() == nullptr, "iteration restarted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
    std::memcpy(bytes.get(), data, size);
    ZXmlElement root(bytes.get(), 0, static_cast<int>(size));
    walk(root, 0);
    return 0;
}
