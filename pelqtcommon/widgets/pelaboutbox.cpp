// SPDX-License-Identifier: MIT
#include "pelaboutbox.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Assembles a frameless modal dialog as one column of centred labels above an OK button. The
// constructor does the work in order: it makes the labels through centredLabel, names and styles
// them, passes the two that hold HTML links to makeLinkLabel, then stacks them in the layout. The
// widgets are children of the dialog, which deletes them with itself.
const char* const kMakerName = "the Vantor developers";
const char* const kWebLink = "<a href=\"https://vantor.example/\">vantor.example</a>";
const char* const kIconCredit = "<br>Icons drawn for this program by its own generator, "
                                "<a href=\"https://vantor.example/icons\">the Vantor icon set</a>.";

void makeLinkLabel(QLabel* label)
{
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Without this a click on a link only emits linkActivated and opens no browser.
    label->setOpenExternalLinks(true);
}

} // namespace

QLabel* PelAboutBox::centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

PelAboutBox::PelAboutBox(const QString& appName, const QString& version, const QString& buildDate)
    : QDialog(nullptr)
{
    resize(450, 300);
    // With no title bar there is no close button either, so the OK button below is the visible way
    // out.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setModal(true);

    auto* logo = centredLabel(QString(), this);
    // Found by its suffix, whatever image format the bundle holds.
    logo->setPixmap(QPixmap(QStringLiteral(":/img/PL-logo")));

    auto* appLabel = centredLabel(appName + QLatin1Char(' ') + version, this);
    appLabel->setObjectName(QStringLiteral("appLabel"));
    // The selector matches the object name set above; rename one without the other and the style
    // no longer applies.
    appLabel->setStyleSheet(QStringLiteral("QLabel#appLabel { font: bold 14px; }"));

    auto* buildLabel = centredLabel(QStringLiteral("Build: ") + buildDate, this);
    buildLabel->setObjectName(QStringLiteral("buildLabel"));

    // Taken from the clock when the box is made, not from buildDate.
    const QString year = QString::number(QDate::currentDate().year());
    // Both values go in through one arg call, so a percent sign in either is not taken for a place
    // marker.
    auto* makerLabel = centredLabel(QStringLiteral("\u00a9 %1 %2").arg(year, QLatin1String(kMakerName)), this);
    makerLabel->setObjectName(QStringLiteral("makerLabel"));

    auto* webLabel = centredLabel(QLatin1String(kWebLink), this);
    webLabel->setObjectName(QStringLiteral("webLabel"));
    makeLinkLabel(webLabel);

    auto* creditLabel = centredLabel(QLatin1String(kIconCredit), this);
    creditLabel->setObjectName(QStringLiteral("subtext"));
    creditLabel->setStyleSheet(QStringLiteral("QLabel#subtext { color: lightgray; }"));
    makeLinkLabel(creditLabel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    // The only stretch in the column takes the spare height, which pushes the contents towards the
    // bottom.
    layout->addStretch(1);
    layout->addSpacing(12);
    layout->addWidget(logo);
    layout->addWidget(appLabel);
    layout->addWidget(buildLabel);
    layout->addWidget(makerLabel);
    layout->addWidget(webLabel);
    layout->addWidget(creditLabel);
    layout->addWidget(buttons);
}
