/*
 * Checks the SVG drawings a ZDataSymbolRenderer makes by painting them into a 64 by 64 image and
 * probing single pixels. SymbolOf builds a coloured symbol, the renderer turns it into SVG bytes
 * and a QSvgRenderer, and Rendered paints that for the pixel checks. Other tests compare the bytes
 * themselves: their address shows when renderers share one drawing, and an XML parser reads their
 * elements. The file-based tests redirect TMPDIR into their own folder and must put it back
 * afterwards.
 */
#include "TempFolderFixture.h"
#include "ZDataSymbolRenderer.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace
{
ZDataSymbol SymbolOf(ZDataSymbol::SymbolShape shape, int red, int green, int blue)
{
    ZDataSymbol symbol(shape);
    // The leading 255 is not the red channel: a later test draws ZColor(255, 0, 0, 255) as pure
    // blue, so red, green and blue follow it.
    symbol.SetColor(ZColor(255, unsigned(red), unsigned(green), unsigned(blue)));
    return symbol;
}

// The drawing rendered at its own size, on a transparent background.
QImage Rendered(ZDataSymbolRenderer& renderer)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the checks for zero alpha outside a shape depend
    // on this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.GetSvgRenderer()->render(&painter, QRectF(0, 0, 64, 64));
    return image;
}

// QColor's comparison includes alpha, so a half-covered edge pixel does not pass; the probes
// therefore sit well inside a figure.
const QColor kRed(255, 0, 0);
} // namespace

TEST(ZDataSymbolRendererTest, RedCircleIsADocumentOf64By64WithItsTitleAndDescription)
{
    ZDataSymbolRenderer renderer(SymbolOf(ZDataSymbol::Circle, 255, 0, 0));
    ASSERT_TRUE(renderer.GetSvgRenderer()->isValid());
    EXPECT_EQ(renderer.GetSvgRenderer()->defaultSize(), QSize(64, 64));
    // The view box is 63 units wide while the picture is 64 pixels, so one unit covers 64/63 of a
    // pixel.
    EXPECT_EQ(renderer.GetSvgRenderer()->viewBoxF(), QRectF(0, 0, 63, 63));

    QDomDocument document;
    ASSERT_TRUE(document.setContent(renderer.GetSvgData()));
    const QDomElement svg = document.documentElement();
    EXPECT_EQ(svg.tagName(), "svg");
    EXPECT_EQ(svg.attribute("viewBox"), "0 0 63 63");
    EXPECT_EQ(svg.firstChildElement("title").text(), "Data Symbol");
    EXPECT_EQ(svg.firstChildElement("desc").text(), "An SVG drawing created to be a data symbol.");

    const QImage image = Rendered(renderer);
    EXPECT_EQ(image.pixelColor(32, 32), kRed);
    // Pixel (2, 2) lies about 42 pixels from the centre, further than a circle that fits into the
    // square can reach.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

TEST(ZDataSymbolRendererTest, OneSymbolIsDrawnOnceForEveryRendererAndCopy)
{
    ZDataSymbolRenderer first(SymbolOf(ZDataSymbol::Circle, 255, 0, 0));
    ZDataSymbolRenderer second(SymbolOf(ZDataSymbol::Circle, 255, 0, 0));
    ZDataSymbolRenderer copy(first);
    ZDataSymbolRenderer assigned;
    assigned = second;

    // EXPECT_EQ on char pointers compares addresses, not characters, so the checks pass only if
    // all four renderers hold the same buffer. The QSvgRenderer, in contrast, must be a separate
    // object in the copy.
    const char* drawing = first.GetSvgData().constData();
    EXPECT_EQ(second.GetSvgData().constData(), drawing);
    EXPECT_EQ(copy.GetSvgData().constData(), drawing);
    EXPECT_EQ(assigned.GetSvgData().constData(), drawing);
    EXPECT_NE(copy.GetSvgRenderer(), first.GetSvgRenderer());
    EXPECT_EQ(Rendered(copy).pixelColor(32, 32), kRed);
}

// Joined without separators, both would be named 2 64 25500 and share one drawing.
TEST(ZDataSymbolRendererTest, SymbolsWhoseNumbersRunTogetherKeepTheirOwnColours)
{
    ZDataSymbolRenderer red(SymbolOf(ZDataSymbol::Circle, 255, 0, 0));
    // Both renderers exist before either is painted; one shared drawing could not satisfy the two
    // different colour checks below.
    ZDataSymbolRenderer brown(SymbolOf(ZDataSymbol::Circle, 25, 50, 0));
    EXPECT_EQ(Rendered(red).pixelColor(32, 32), kRed);
    EXPECT_EQ(Rendered(brown).pixelColor(32, 32), QColor(25, 50, 0));
}

TEST(ZDataSymbolRendererTest, ChangedSymbolIsRedrawnOnTheNextRequest)
{
    ZDataSymbolRenderer renderer(SymbolOf(ZDataSymbol::Square, 255, 0, 0));
    // Painting once first makes sure a drawing exists, so the blue found later proves a redraw and
    // not just a late first drawing.
    ASSERT_EQ(Rendered(renderer).pixelColor(32, 32), kRed);
    // The colour is changed directly on the renderer's own symbol; the next GetSvgRenderer call,
    // made inside Rendered, has to notice it.
    renderer.GetDataSymbol().SetColor(ZColor(255, 0, 0, 255));
    EXPECT_EQ(Rendered(renderer).pixelColor(32, 32), QColor(0, 0, 255));
}

TEST(ZDataSymbolRendererTest, ShapeBeyondTheNineDrawsNothing)
{
    ZDataSymbolRenderer renderer(SymbolOf(ZDataSymbol::ShapeCount, 255, 0, 0));
    ASSERT_TRUE(renderer.GetSvgRenderer()->isValid());
    const QImage image = Rendered(renderer);
    // ASSERT ends the test at the first painted pixel, so a filled picture does not report 4096
    // failures.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << ", " << y;
}

// One parameter row: a pixel the figure must cover and one it must leave transparent. The name
// becomes part of the test's name, so it has to be unique and free of spaces.
struct ShapeRow
{
    const char* name;
    ZDataSymbol::SymbolShape shape;
    QPoint inside;
    QPoint outside;
};

class ZDataSymbolShapeTest : public ::testing::TestWithParam<ShapeRow>
{
};

TEST_P(ZDataSymbolShapeTest, ShapeCoversItsFigureOnly)
{
    ZDataSymbolRenderer renderer(SymbolOf(GetParam().shape, 255, 0, 0));
    const QImage image = Rendered(renderer);
    EXPECT_EQ(image.pixelColor(GetParam().inside), kRed);
    EXPECT_EQ(image.pixelColor(GetParam().outside).alpha(), 0);
}

// The probes tell similar figures apart: BowTie is filled at (8, 32) and empty at (32, 8),
// Hourglass the other way round. TriangleUp must end between rows 45 and 60, TriangleDown must
// begin between rows 5 and 20.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ZDataSymbolShapeTest,
    ::testing::Values(ShapeRow{"TriangleUp", ZDataSymbol::TriangleUp, {32, 45}, {32, 60}},
                      ShapeRow{"Square", ZDataSymbol::Square, {5, 60}, {0, 0}},
                      ShapeRow{"Circle", ZDataSymbol::Circle, {32, 5}, {4, 4}},
                      ShapeRow{"Diamond", ZDataSymbol::Diamond, {32, 55}, {6, 6}},
                      ShapeRow{"BowTie", ZDataSymbol::BowTie, {8, 32}, {32, 8}},
                      ShapeRow{"TriangleDown", ZDataSymbol::TriangleDown, {32, 20}, {32, 5}},
                      ShapeRow{"Hourglass", ZDataSymbol::Hourglass, {32, 8}, {8, 32}},
                      ShapeRow{"TriangleRight", ZDataSymbol::TriangleRight, {20, 32}, {5, 32}},
                      ShapeRow{"TriangleLeft", ZDataSymbol::TriangleLeft, {40, 32}, {60, 32}}),
    [](const ::testing::TestParamInfo<ShapeRow>& info) { return std::string(info.param.name); });

// The system's temporary folder pointed into the test's own folder.
class ZDataSymbolRendererFileTest : public KavriTest::TempFolderFixture
{
protected:
    void SetUp() override
    {
        TempFolderFixture::SetUp();
        // qgetenv returns an empty array both for an unset and for an empty variable, so whether
        // it was set is kept separately.
        mHadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
        mOldTmpDir = qgetenv("TMPDIR");
        // The old value is saved before this can fail, because googletest runs TearDown even after
        // a fatal failure in SetUp.
        ASSERT_TRUE(QDir().mkpath(PathOf("tmp")));
        qputenv("TMPDIR", PathOf("tmp").toLocal8Bit());
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so later tests would inherit a changed
        // TMPDIR. Writing back an empty value would leave the variable set, hence the unset.
        if (mHadTmpDir)
            qputenv("TMPDIR", mOldTmpDir);
        else
            qunsetenv("TMPDIR");
        TempFolderFixture::TearDown();
    }

    bool mHadTmpDir = false;
    QByteArray mOldTmpDir;
};

// A drawing planted in the shared temporary folder under the name a symbol's numbers would give it is
// neither read nor replaced: drawings stay in the process.
TEST_F(ZDataSymbolRendererFileTest, DrawingsNeitherComeFromNorGoToTheTemporaryFolder)
{
    // Without this the test could pass merely because the redirection had no effect.
    ASSERT_EQ(QDir::tempPath(), PathOf("tmp"));
    // The digits follow the pattern 2 64 25500 above: 2 and 64 for the circle, then 1, 2 and 3 for
    // the colour used below.
    QFile planted(PathOf("tmp/DataSymbol264123.svg"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    // The planted drawing is a full green square, so reading it would fail at the centre by colour
    // and at (2, 2) by alpha.
    planted.write("<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 63 63'>"
                  "<rect width='63' height='63' fill='#00ff00'/></svg>");
    planted.close();

    ZDataSymbolRenderer renderer(SymbolOf(ZDataSymbol::Circle, 1, 2, 3));
    EXPECT_EQ(Rendered(renderer).pixelColor(32, 32), QColor(1, 2, 3));
    EXPECT_EQ(Rendered(renderer).pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(QDir(PathOf("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"DataSymbol264123.svg"});
}

// Another SVG reader than the toolkit's own sees the same red circle.
TEST_F(ZDataSymbolRendererFileTest, IndependentRendererDrawsTheCircleRed)
{
    const QString converter = QStandardPaths::findExecutable("rsvg-convert");
    // A missing converter fails the test instead of skipping it.
    ASSERT_FALSE(converter.isEmpty()) << "rsvg-convert is missing: scripts/install-deps installs it";
    ZDataSymbolRenderer renderer(SymbolOf(ZDataSymbol::Circle, 255, 0, 0));
    QFile svg(PathOf("circle.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(renderer.GetSvgData());
    // Closing flushes the bytes to disk before the other process reads them.
    svg.close();

    QProcess process;
    process.start(converter, {"-o", PathOf("circle.png"), PathOf("circle.svg")});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QImage image(PathOf("circle.png"));
    // An image that could not be loaded has size 0 by 0, so this also catches an absent or broken
    // PNG.
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.pixelColor(32, 32), kRed);
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}
