/*
 * Covers the picture of a property in two steps: propertyImageUrl() picks the address from a
 * record, and HeroImage loads and shows it. The first part is a table of records without any
 * network. The second runs the widget against the fake backend of the harness, where showPicture()
 * puts it on a page of fixed width and finalState() waits until loading has ended.
 */
#include "../../screen_harness.h"
#include "presentation/features/search/hero_image.h"
#include "qt_printers.h"
#include "shared/services/property/property_models.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// A null Json stands for a record without a payload, and the pointer then stays null instead of
// pointing to a JSON null.
PropertyWebsiteRecord withPicture(std::optional<QString> imageUrl, Json payload) {
    return PropertyWebsiteRecord{.companyId = "c1",
                                 .fingerprint = "p1",
                                 .name = "Hus",
                                 .sourceUrl = "",
                                 .imageUrl = imageUrl,
                                 .rawPayload = payload.is_null() ? nullptr : makeRawPayload(payload)};
}

TEST(PropertyImageUrlTest, TakesTheFirstWebAddressInOrder) {
    struct Case {
        const char* name;
        std::optional<QString> imageUrl;
        Json payload;
        std::optional<QString> picture;
    };
    // The record's own address goes first, but only if it is a web address. In the payload the
    // order of the lookup decides, not that of the JSON: "cover" wins although "thumbnail" is
    // written before it, and "image" is passed over because 7 is no text. In the images list the
    // ftp address and the empty url are skipped, so b.jpg is the first hit.
    const Case cases[] = {
        {"own address first", "HTTPS://x.se/own.jpg", Json{{"image", "https://x.se/payload.jpg"}},
         "HTTPS://x.se/own.jpg"},
        {"own address that is no web address", "/relative.jpg", Json{{"photo", "http://x.se/photo.jpg"}},
         "http://x.se/photo.jpg"},
        {"payload keys in their order", std::nullopt,
         Json{{"thumbnail", "https://x.se/t.jpg"}, {"cover", "https://x.se/c.jpg"}, {"image", 7}},
         "https://x.se/c.jpg"},
        {"images list: texts and maps with url", std::nullopt,
         Json{{"images",
               {"ftp://x.se/a.jpg", {{"url", ""}}, {{"url", "https://x.se/b.jpg"}}, "https://x.se/c.jpg"}}},
         "https://x.se/b.jpg"},
        {"nothing usable", "", Json{{"imageUrl", " "}, {"images", "https://x.se/not-a-list.jpg"}},
         std::nullopt},
        {"no payload", std::nullopt, Json(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propertyImageUrl(withPicture(c.imageUrl, c.payload)), c.picture);
    }
    // The scheme is compared without regard to case, and schemes other than web ones are refused.
    EXPECT_TRUE(looksLikeUrl("Http://x"));
    EXPECT_FALSE(looksLikeUrl("file:///etc/passwd"));
    EXPECT_FALSE(looksLikeUrl(""));
}

// Encodes the picture in memory, half as high as it is wide. The buffer writes straight into
// bytes, so bytes has to be declared before it.
QByteArray pngOfWidth(int width) {
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class HeroImageTest : public ::testing::Test {
protected:
    HeroImage* showPicture(const QString& url, int width) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* picture = new HeroImage(url);
        picture->setFixedWidth(width);
        picture->setAspectRatio(4.0 / 3.0);
        layout->addWidget(picture);
        // The stretch takes up the spare height of the page, so the layout has no reason to make
        // the picture taller than its ratio asks for.
        layout->addStretch();
        harness.show(page);
        return picture;
    }
    HeroImage::State finalState(HeroImage* picture) {
        // The state is read before the spy is set up: if loading had already ended, the signal
        // would be past and the wait would run its full 5 seconds.
        if (picture->state() == HeroImage::State::loading) {
            QSignalSpy changed(picture, &HeroImage::stateChanged);
            changed.wait(5000);
        }
        return picture->state();
    }

    test::ScreenHarness harness;
};

TEST_F(HeroImageTest, DecodesAtTheBoxWidthAndSendsNoToken) {
    harness.backend.route("GET", "/pictures/big.png", [](const test::ReceivedRequest&) {
        return test::Reply::raw(pngOfWidth(2400), "image/png");
    });
    HeroImage* picture = showPicture(harness.backend.baseUrl() + "/pictures/big.png", 400);
    // A width of 400 at a ratio of 4:3 gives a height of 300, and this holds before the picture
    // has arrived.
    EXPECT_EQ(picture->height(), 300);

    ASSERT_EQ(finalState(picture), HeroImage::State::loaded);
    // The source is 2400 wide, but the decoded image has the width of the box in device pixels:
    // 400 at a ratio of 1, 800 at a ratio of 2.
    EXPECT_EQ(picture->image().width(), qRound(400 * picture->devicePixelRatioF()));
    ASSERT_EQ(harness.backend.requestCount(), 1);
    // Picture addresses may lead to foreign hosts, so the request must not carry the session's
    // token.
    EXPECT_TRUE(harness.backend.requests().first().header("Authorization").isEmpty());
}

TEST_F(HeroImageTest, ShowsThePlaceholderWhenThePictureCannotBeHad) {
    harness.backend.route("GET", "/pictures/broken.png", [](const test::ReceivedRequest&) {
        return test::Reply::raw("not a picture", "image/png");
    });
    // Two ways to fail: no route was set up for missing.png, while broken.png is answered as a PNG
    // whose bytes do not decode.
    const QString cases[] = {harness.backend.baseUrl() + "/pictures/missing.png",
                             harness.backend.baseUrl() + "/pictures/broken.png"};
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(finalState(showPicture(url, 200)), HeroImage::State::failed);
        // The reply of the failed picture is gone once the loop has had its turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(qApp->findChildren<QNetworkReply*>().isEmpty());
    }
}

} // namespace
} // namespace vemlok
