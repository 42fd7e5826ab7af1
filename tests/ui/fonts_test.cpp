#include "StandInFont.h"
#include "UiTest.h"

#include "ui/design/OrvyFonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTemporaryDir>

namespace {

using namespace orvyui;

// Each test registers faces of its own: registration lasts for the whole process.
struct Registration : ::testing::Test {
    // The data folder handed to registerFaces; QTemporaryDir deletes it when the fixture is
    // destroyed, though the faces registered from it stay registered.
    QTemporaryDir data;
    QStringList logged;

    // Creates the Fonts subfolder on first use (mkpath also succeeds if it already exists) and
    // returns its path, so only tests that write there get the folder.
    QString fontsDir()
    {
        QDir(data.path()).mkpath(QStringLiteral("Fonts"));
        return data.path() + QStringLiteral("/Fonts");
    }

    void run(const QStringList& faces)
    {
        // Every line registerFaces logs is appended to `logged`, whose size the tests read as the
        // count of failed attempts.
        OrvyFonts::registerFaces(faces, data.path(), [this](const QString& line) { logged << line; });
    }

    static bool registeredAsMonospace(const QString& face)
    {
        return QFontInfo(OrvyFonts::font(face, 12, QFont::Normal)).fixedPitch();
    }
};

TEST_F(Registration, RegistersFromFontsFolderOrDataFolderAndIgnoresMissingFiles)
{
    ASSERT_TRUE(writeStandInFont(fontsDir() + QStringLiteral("/OrvyTestA.ttf"), QStringLiteral("OrvyTestA")));
    ASSERT_TRUE(writeStandInFont(data.path() + QStringLiteral("/OrvyTestB.ttf"), QStringLiteral("OrvyTestB")));
    // Precondition: the face is not registered yet, so the later true result comes from run().
    ASSERT_FALSE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestA")));

    run({QStringLiteral("OrvyTestA"), QStringLiteral("OrvyTestB"), QStringLiteral("OrvyTestMissing")});

    EXPECT_TRUE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestA")));
    EXPECT_TRUE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestB")));
    EXPECT_FALSE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestMissing")));
    // The family must resolve to the registered face rather than a substitute, even when another
    // size and weight are asked for.
    EXPECT_EQ(QFontInfo(OrvyFonts::font(QStringLiteral("OrvyTestA"), 19, QFont::ExtraBold)).family(),
              QStringLiteral("OrvyTestA"));
    EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(Registration, PrefersFontsFolderAndFallsBackWhenItsCopyIsCorrupt)
{
    // The two copies differ in pitch, which tells which one was registered.
    ASSERT_TRUE(writeStandInFont(fontsDir() + QStringLiteral("/OrvyTestC.ttf"), QStringLiteral("OrvyTestC")));
    ASSERT_TRUE(writeStandInFont(data.path() + QStringLiteral("/OrvyTestC.ttf"), QStringLiteral("OrvyTestC"),
                                 QStringLiteral("Regular"), kMonospaceSource));
    QFile corrupt(fontsDir() + QStringLiteral("/OrvyTestD.ttf"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("this is not a font file");
    corrupt.close();
    ASSERT_TRUE(writeStandInFont(data.path() + QStringLiteral("/OrvyTestD.ttf"), QStringLiteral("OrvyTestD"),
                                 QStringLiteral("Regular"), kMonospaceSource));

    run({QStringLiteral("OrvyTestC"), QStringLiteral("OrvyTestD")});

    EXPECT_FALSE(registeredAsMonospace(QStringLiteral("OrvyTestC")));
    EXPECT_TRUE(registeredAsMonospace(QStringLiteral("OrvyTestD")));
    // Only the failed Fonts copy of OrvyTestD is logged; the successful registrations of OrvyTestC
    // and OrvyTestD add nothing.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Orvy Help: could not register font OrvyTestD: ")))
        << logged[0].toStdString();
}

TEST_F(Registration, CorruptFileEverywhereIsLoggedForEachFolderAndFallsBackToSystemFont)
{
    for (const QString& dir : {fontsDir(), data.path()}) {
        QFile corrupt(dir + QStringLiteral("/OrvyTestE.ttf"));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        // Each QFile is closed by its destructor at the end of the loop body, so both files are
        // complete on disk before run().
        corrupt.write(QByteArray(4096, '\x7f'));
    }

    run({QStringLiteral("OrvyTestE")});

    // One line per folder tried, because both copies fail.
    EXPECT_EQ(logged.size(), 2);
    EXPECT_FALSE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestE")));
    const QFont fallback = OrvyFonts::font(QStringLiteral("OrvyTestE"), 19, QFont::ExtraBold);
    EXPECT_EQ(QFontInfo(fallback).family(), OrvyFonts::systemFamily);
    // The fallback keeps the requested weight.
    EXPECT_EQ(fallback.weight(), QFont::ExtraBold);
}

TEST_F(Registration, AlreadyAvailableFaceIsNotRegisteredAgain)
{
    // "Installed" under the family-and-style name that brand files carry.
    const QString installed = data.path() + QStringLiteral("/installed.ttf");
    ASSERT_TRUE(writeStandInFont(installed, QStringLiteral("Orvy Test Grotesk"), QStringLiteral("XBold")));
    // addApplicationFont returns -1 on failure, otherwise a font id.
    ASSERT_GE(QFontDatabase::addApplicationFont(installed), 0);
    ASSERT_TRUE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestGrotesk-XBold")));
    // A corrupt copy in the data folder would be logged if it were tried.
    QFile corrupt(fontsDir() + QStringLiteral("/OrvyTestGrotesk-XBold.ttf"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("not a font");
    corrupt.close();

    run({QStringLiteral("OrvyTestGrotesk-XBold")});

    // An empty log shows the corrupt Fonts copy was never tried.
    EXPECT_TRUE(logged.isEmpty());
    const QFontInfo used(OrvyFonts::font(QStringLiteral("OrvyTestGrotesk-XBold"), 19, QFont::ExtraBold));
    EXPECT_EQ(used.family(), QStringLiteral("Orvy Test Grotesk"));
    EXPECT_EQ(used.styleName(), QStringLiteral("XBold"));
}

TEST_F(Registration, MissingDataFolderDoesNothing)
{
    OrvyFonts::registerFaces({QStringLiteral("OrvyTestF")}, data.path() + QStringLiteral("/absent"),
                             [this](const QString& line) { logged << line; });
    // An empty path must behave like an absent folder.
    OrvyFonts::registerFaces({QStringLiteral("OrvyTestF")}, QString(), [this](const QString& line) { logged << line; });
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_FALSE(OrvyFonts::isAvailable(QStringLiteral("OrvyTestF")));
}

TEST(Fonts, DesignFacesAreInstalled)
{
    // No fixture here: this relies on the design faces the test environment already provides.
    EXPECT_EQ(QFontInfo(OrvyFonts::system(13, QFont::DemiBold)).family(), OrvyFonts::systemFamily);
    EXPECT_TRUE(QFontInfo(OrvyFonts::mono(17, QFont::Bold)).fixedPitch());
    EXPECT_EQ(QFontInfo(OrvyFonts::symbols(17)).family(), OrvyFonts::symbolFamily);
}

} // namespace
