#include "ImageTable.h"

#include "platform/Image.h"

namespace quorvalen {

namespace {

constexpr unsigned kFirstPicture = 5002;
constexpr unsigned kLastPicture = 5173;

/// Pictures that other code writes to files or loads itself.
bool outsideTable(unsigned id) {
    return (id >= 5049 && id <= 5052) || (id >= 5059 && id <= 5066) || id == 5129 || id == 5130;
}

/// Cuts a skin picture for stretching: 5133 into nine parts around its centre; the others at half their
/// width only, with edge strips pre-tiled to the longest stretch they get (title bars up to 1024 pixels,
/// buttons up to 200).
void prepareSkin(unsigned id, Image& picture) {
    switch (id) {
        case 5133:
            picture.makeNineSlice(picture.width() / 2, picture.height() / 2, 1024);
            break;
        case 5031:
        case 5032:
        case 5033:
        case 5036:
            picture.makeNineSlice(picture.width() / 2, 0, 1024);
            break;
        case 5007:
        case 5008:
        case 5009:
        case 5141:
        case 5046:
        case 5047:
        case 5048:
            picture.makeNineSlice(picture.width() / 2, 0, 200);
            break;
        default:
            break;
    }
}

}  // namespace

ImageTable::ImageTable() = default;
ImageTable::~ImageTable() = default;

void ImageTable::loadImageTable() {
    if (slots_) {
        return;
    }
    // Each picture is decoded when it is first asked for: start-up shows only a few of them.
    slots_ = std::make_unique<Slots>();
    tried_ = std::make_unique<std::bitset<kLastId - kFirstId + 1>>();
}

Image* ImageTable::getImage(unsigned id) {
    if (id < kFirstId || id > kLastId) {
        return nullptr;
    }
    if (!slots_) {
        loadImageTable();
    }
    const unsigned slot = id - kFirstId;
    if (!tried_->test(slot)) {
        tried_->set(slot);
        if (id >= kFirstPicture && id <= kLastPicture && !outsideTable(id)) {
            std::unique_ptr<Image> picture = Image::fromResource(String(u"PNG"), static_cast<int>(id));
            if (picture) {
                prepareSkin(id, *picture);
            }
            (*slots_)[slot] = std::move(picture);
        }
    }
    return (*slots_)[slot].get();
}

ImageTable& ImageTable::instance() {
    static ImageTable table;
    return table;
}

void loadImageTable() {
    ImageTable::instance().loadImageTable();
}

Image* getImage(unsigned id) {
    return ImageTable::instance().getImage(id);
}

}  // namespace quorvalen
