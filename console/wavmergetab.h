// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class PelChanList;
class PelWavMerger;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class UtcTimeEdit;

// Merges single-channel recordings of several recorders into one
// multi-channel file per time slot, channels in the order the channel list
// gives, showing the merge log as it is written and the files it made.
class WavMergeTab : public QWidget
{
    Q_OBJECT

public:
    explicit WavMergeTab(QWidget* parent = nullptr);
    ~WavMergeTab() override;

    bool isMerging() const { return m_merging; }
    QStringList inputFiles() const { return m_inputs; }
    // Whole files written by the last merge, in the order they were made.
    QStringList outputFiles() const { return m_outputs; }
    // The most sample bytes a merged file takes before its slot goes on in
    // a next file, for tests that cannot write 4 GiB; 0 for the merger's own.
    void setOutputDataLimit(qint64 bytes) { m_outputDataLimit = bytes; }

signals:
    // The user picked one of the merged files.
    void outputFileActivated(const QString& path);

public slots:
    // Adds a WAV file, or every WAV file of a folder.
    void addInput(const QString& path);
    void abort();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void updateButtons();
    void showStatus(const QString& text, bool error = false);

    void addTypedInput();
    void chooseFiles();
    void chooseFolder();
    void chooseOutputFolder();
    void removeInputs();
    void clearInputs();
    // Channels, time range and slot length from the inputs' headers.
    void fillFromInputs();

    void merge();
    void runMerge();
    void handleStatus(const QString& status);
    void handleFailed(const QString& reason);
    void finishMerge(bool completed, bool aborted);
    void readLog();
    void readPlan(const QString& lines);
    // Within a file: how much of it is written.
    void showSlotProgress();
    void addOutput(const QString& path);
    // Where the merger put the file it announced under this name.
    QString writtenFile(const QString& name) const;

    QListWidget* m_inputList = nullptr;
    QLineEdit* m_inputEdit = nullptr;
    PelChanList* m_channels = nullptr;
    UtcTimeEdit* m_from = nullptr;
    UtcTimeEdit* m_to = nullptr;
    QSpinBox* m_slotLength = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QPushButton* m_mergeButton = nullptr;
    QPushButton* m_abortButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QListWidget* m_outputList = nullptr;
    QList<QWidget*> m_settingsWidgets; // locked while a merge runs
    QPointer<QWidget> m_window;

    QStringList m_inputs;
    QStringList m_outputs;

    std::unique_ptr<PelWavMerger> m_merger;
    bool m_merging = false;
    bool m_completed = false;
    bool m_aborted = false;
    QString m_failure;
    QString m_outputDir;
    QString m_current; // the name of the output file being written
    QSet<QString> m_before; // the output folder's files before the merge
    int m_slot = 0;
    int m_slotTotal = 0;
    QString m_logPath;
    qint64 m_logOffset = 0;
    QTimer m_logTimer;
    QMap<QString, qint64> m_slotBytes; // input bytes per slot start, from the plan
    QString m_planSlot;
    QString m_slotFirst; // the name of the slot's first file
    qint64 m_slotDone = 0; // bytes of the slot's earlier files, when it goes on in a next one
    QStringList m_continued; // a sentence for each file a slot went on from
    qint64 m_outputDataLimit = 0;
};
