// A run whose images are prepared ahead on helper threads against the same
// run converting one image at a time: the same changes to the result list in
// the same order, the same files byte for byte, the same messages, the same
// engine state afterwards; also when the run is stopped.
#include "ConvertCommand.h"
#include "ImageSamples.h"
#include "convert/ConversionRun.h"
#include "convert/LookAhead.h"
#include "convert/ResultList.h"
#include "convert/RunRows.h"
#include "support/ScriptedInteraction.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// The result list of a run, which notes every change together with the
// files the run folder holds at that moment, and lets the test act when a
// row's turn comes.
class RecordingList final : public IResultList {
public:
    explicit RecordingList(QString strFolder) : m_strFolder(std::move(strFolder)) {}

    QStringList log;
    std::function<void(int nRow)> onTurn; // a row reads "Currently converting"
    std::function<void(int nRow)> onEnd;  // a row reads "Complete" or "Unable to Convert"

    int InsertItem(int nRow, const QString& strText, int nIcon) override {
        Note(QStringLiteral("insert %1 %2").arg(nRow).arg(strText));
        return m_list.InsertItem(nRow, strText, nIcon);
    }
    bool SetItemText(int nRow, int nCol, const QString& strText) override {
        Note(QStringLiteral("text %1 %2 %3").arg(nRow).arg(nCol).arg(strText));
        const bool bSet = m_list.SetItemText(nRow, nCol, strText);
        if (nCol == kColResult && strText == kResultConverting && onTurn)
            onTurn(nRow);
        if (nCol == kColResult && (strText == kResultComplete || strText == kResultFailed) && onEnd)
            onEnd(nRow);
        return bSet;
    }
    bool SetItemIcon(int nRow, int nCol, int nIcon) override {
        return m_list.SetItemIcon(nRow, nCol, nIcon);
    }
    QString GetItemText(int nRow, int nCol) const override {
        return m_list.GetItemText(nRow, nCol);
    }
    int GetItemCount() const override { return m_list.GetItemCount(); }
    void DeleteAllItems() override { m_list.DeleteAllItems(); }

private:
    void Note(const QString& strChange) {
        log << strChange + QStringLiteral(" | ") +
                   QDir(m_strFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ');
    }
    QString m_strFolder;
    CMemoryResultList m_list;
};

class NoWindow final : public IRunWindow {
public:
    void Repaint() override {}
    void ShowBackButton() override {}
    void SetFinishText() override {}
    void ShowFolderLink(const QString&) override {}
};

// Everything a user sees and gets from a run, and what the engine keeps.
struct Outcome {
    QStringList log;
    std::map<QString, QByteArray> files;
    QStringList messages;
    int nQualityAfter = 0;
    bool bAnyConverted = false;
    int nPreparedAhead = 0; // rows whose image the look-ahead made

    bool operator==(const Outcome& o) const {
        return log == o.log && files == o.files && messages == o.messages &&
               nQualityAfter == o.nQualityAfter && bAnyConverted == o.bAnyConverted;
    }
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "\n  log:\n    " << o.log.join(QStringLiteral("\n    ")).toStdString() << "\n  files:";
    for (const auto& [name, bytes] : o.files)
        *os << ' ' << name.toStdString() << " (" << bytes.size() << " bytes)";
    *os << "\n  messages: " << o.messages.join(u'|').toStdString()
        << "\n  quality after: " << o.nQualityAfter << ", any converted: " << o.bAnyConverted;
}

// The images: photos wide and tall, two sharing the base name "a", a grey
// one, photos in the roles of 24- and 50-megapixel ones (small in pixels:
// the look-ahead's budget is set from their needs, so that two of the
// "50-megapixel" ones fit in it at once and nothing else beside them), one
// beyond the budget, an icon, and images that cannot be converted.
struct MixedImages {
    TempFolder folder;
    QStringList files;
    std::int64_t nBudget = 0;
    std::set<int> alone; // rows beyond the budget: the worker converts them alone

    MixedImages() {
        const QByteArray wide = samples::Jpeg(samples::Quadrants(64, 48), 90);
        const QByteArray photo50 = samples::Jpeg(samples::Quadrants(866, 577), 92);
        const auto add = [&](const QString& name, const QByteArray& bytes) {
            files << folder.Write(name, bytes);
        };
        add(QStringLiteral("wide.jpg"), wide);
        add(QStringLiteral("tall.jpg"), samples::Jpeg(samples::Quadrants(48, 64), 80));
        add(QStringLiteral("photo24.jpg"), samples::Jpeg(samples::Quadrants(600, 400), 92));
        add(QStringLiteral("a.jpg"), samples::Jpeg(samples::Quadrants(40, 30), 70));
        add(QStringLiteral("photo50.jpg"), photo50);
        add(QStringLiteral("text.jpg"), "not an image");
        add(QStringLiteral("photo50b.jpg"), photo50);
        add(QStringLiteral("portrait50.jpg"), samples::Jpeg(samples::Quadrants(577, 866), 92));
        add(QStringLiteral("a.png"), samples::Encode(samples::Quadrants(50, 40), "png"));
        add(QStringLiteral("huge.png"), samples::Encode(samples::Quadrants(1100, 1000), "png"));
        add(QStringLiteral("grey.png"),
            samples::Encode(samples::Quadrants(30, 20).convertToFormat(QImage::Format_Grayscale8),
                            "png"));
        files << folder.File(QStringLiteral("missing.jpg"));
        QDir().mkpath(folder.File(QStringLiteral("folder.png")));
        files << folder.File(QStringLiteral("folder.png"));
        add(QStringLiteral("icon.ico"), samples::Ico({samples::Quadrants(32, 32)}));
        add(QStringLiteral("b.bmp"), samples::Encode(samples::Quadrants(70, 50), "bmp"));
        add(QStringLiteral("photo24b.jpg"), samples::Jpeg(samples::Quadrants(600, 400), 92));
        add(QStringLiteral("cut.jpg"), wide.left(wide.size() / 2));

        const ImageNeed need50 = ImageNeedOf(files[4]);
        nBudget = 2 * need50.Total() + 4096;
        for (int i = 0; i < files.size(); ++i) {
            const ImageNeed need = ImageNeedOf(files[i]);
            if (need.reader == ImageNeed::Reader::Unknown || need.Total() > nBudget)
                alone.insert(i);
        }
    }
};

// Converts the images with the options, prepared ahead (three helpers and a
// small budget) or one at a time; with nStopAtRow, a stop is asked for when
// that row's turn comes, once the look-ahead has the next row ready.
Outcome Convert(const MixedImages& images, const QStringList& options, bool bAhead,
                int nStopAtRow = -1) {
    TempFolder tmp;
    const QString out = tmp.File(QStringLiteral("run"));
    QDir().mkpath(out);
    ConvertCommand cmd;
    EXPECT_EQ(ParseConvertCommand(QStringList{"--out", out, "--pdf-date", "1715572805"} + options +
                                      images.files,
                                  &cmd),
              QString());
    cmd.bOneAtATime = !bAhead;

    ScriptedInteraction ui;
    RecordingList list(out);
    HeadlessRun headless(cmd, list);
    CConversionRun& run = headless.run;
    CLookAhead::Limits limits;
    limits.nHelpers = 3;
    limits.nBudgetBytes = images.nBudget;
    limits.nLargeBudgetBytes = images.nBudget;
    limits.nMaxAhead = 6;
    run.m_lookAheadLimits = limits;
    // What an earlier run left: the quality in force for a quality word that
    // matches none of the three.
    run.m_axImage.SetJpegQuality(20);

    Outcome outcome;
    const int nRows = int(images.files.size());
    list.onTurn = [&](int nRow) {
        if (nRow != nStopAtRow)
            return;
        if (run.m_pLookAhead != nullptr && nRow + 1 < nRows && !images.alone.contains(nRow + 1)) {
            // Later rows are prepared when the stop comes, and must come to nothing.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<int> ready = run.m_pLookAhead->Look().ready;
                    return std::find(ready.begin(), ready.end(), nRow + 1) != ready.end();
                },
                60000));
        }
        run.m_bStopRequested.store(true);
    };
    list.onEnd = [&](int) {
        if (run.m_pLookAhead != nullptr)
            outcome.nPreparedAhead = run.m_pLookAhead->Look().nHandedOver;
    };
    run.SetBusy(true);
    NoWindow window;
    RunConversionWorker(run, window, {});

    outcome.log = list.log;
    const QDir dir(out);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        outcome.files[name] = ReadAll(dir.filePath(name));
    for (const auto& m : ui.Messages())
        outcome.messages << m.text;
    outcome.nQualityAfter = run.m_axImage.GetJpegQuality();
    outcome.bAnyConverted = run.m_bAnyConverted.load();
    return outcome;
}

struct SettingsCase {
    const char* name;
    QStringList options;
};

const SettingsCase kSettings[] = {
    {"per image, Best Fit turning wide images", {"--quality", "Medium", "--title", "T"}},
    {"per image, defaults", {"--default"}},
    {"per image, stretched, a quality word of none of the three",
     {"--layout", "stretch", "--stretch", "50", "--quality", "medium"}},
    {"one file, Best Fit, a quality word of none of the three", {"--single", "--quality", "best"}},
    {"one file, defaults", {"--single", "--default"}},
    {"one file, the page the size of the image", {"--single", "--fit", "auto", "--quality", "Low"}},
};

} // namespace

TEST(LookAheadRun, GivesWhatOneImageAtATimeGives) {
    const MixedImages images;
    for (const SettingsCase& c : kSettings) {
        SCOPED_TRACE(c.name);
        const Outcome alone = Convert(images, c.options, false);
        const Outcome ahead = Convert(images, c.options, true);
        EXPECT_EQ(ahead, alone);
        // Every row took its image from the look-ahead, but the one beyond
        // the budget.
        EXPECT_EQ(images.alone, std::set<int>{9});
        EXPECT_EQ(ahead.nPreparedAhead, images.files.size() - 1);
        // The set is mixed indeed: rows of both outcomes, files made.
        EXPECT_TRUE(alone.log.join(u'\n').contains(kResultComplete));
        EXPECT_TRUE(alone.log.join(u'\n').contains(kResultFailed));
        EXPECT_FALSE(alone.files.empty());
    }
}

TEST(LookAheadRun, AStopLeavesWhatOneImageAtATimeLeaves) {
    const MixedImages images;
    const int nLast = int(images.files.size()) - 1;
    for (const SettingsCase& c : {kSettings[0], kSettings[3]}) {
        for (const int nStopAt : {0, 4, 8, nLast}) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at row " + std::to_string(nStopAt));
            const Outcome alone = Convert(images, c.options, false, nStopAt);
            const Outcome ahead = Convert(images, c.options, true, nStopAt);
            EXPECT_EQ(ahead, alone);
            // The rows after the stop stay "Pending".
            if (nStopAt < nLast) {
                EXPECT_FALSE(alone.log.join(u'\n').contains(
                    QStringLiteral("text %1 2 %2").arg(nStopAt + 1).arg(kResultConverting)));
            }
        }
    }
}
