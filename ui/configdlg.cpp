#include "configdlg.h"

#include "ui_configdlg.h"

#include "contextmenu.h"

#include "engine.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

TConfigDlg::TConfigDlg(std::unique_ptr<ContextMenu> menu, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TConfigDlg>()),
      m_menu(menu ? std::move(menu) : createContextMenu())
{
    m_ui->setupUi(this);
    // The texts differ by platform, language and font: a column gives each the height it
    // needs at the design's width, and the dialog is as tall as the column.
    const int width = this->width();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(m_ui->Label1->x() - 12, 0, m_ui->Label1->x() - 12, 0);
    top->addWidget(m_ui->Label1);
    top->addWidget(m_ui->Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ui->Button1);
    buttons->addStretch();
    buttons->addWidget(m_ui->Button2);
    top->addLayout(buttons);
    top->addWidget(m_ui->stateLabel);
    top->insertSpacing(2, 4);
    top->insertSpacing(4, 2);
    column->addLayout(top);
    column->addSpacing(8);
    m_ui->layoutGroup->setFixedSize(m_ui->layoutGroup->size());
    column->addWidget(m_ui->layoutGroup);
    column->addSpacing(4);
    // The engine's name takes the group's width; the two buttons share the row below.
    auto* engineBox = new QVBoxLayout(m_ui->engineGroup);
    engineBox->addWidget(m_ui->engineLabel);
    auto* engineButtons = new QHBoxLayout;
    engineButtons->addWidget(m_ui->engineChooseButton);
    engineButtons->addWidget(m_ui->engineDefaultButton);
    engineBox->addLayout(engineButtons);
    column->addWidget(m_ui->engineGroup);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(m_ui->closeButton);
    column->addLayout(closeRow);
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->stateLabel, m_ui->engineLabel})
        label->setMinimumHeight(0);
    setFixedWidth(width);
    retranslate();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(m_ui->Button1, &QPushButton::clicked, this, &TConfigDlg::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TConfigDlg::Button2Click);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    refreshMenuState();

    m_ui->lineLengthBox->setRange(ShapingRules::MinLineLength, ShapingRules::MaxLineLength);
    m_ui->linesBox->setRange(ShapingRules::MinLines, ShapingRules::MaxLines);
    setSubtitleLayout(m_layout);
    const auto changed = [this] {
        m_ui->lineLengthBox->setEnabled(m_ui->shapingBox->isChecked());
        m_ui->linesBox->setEnabled(m_ui->shapingBox->isChecked());
        if (m_showing)
            return;
        m_layout = subtitleLayout();
        emit subtitleLayoutChanged(m_layout);
    };
    connect(m_ui->shapingBox, &QCheckBox::toggled, this, changed);
    connect(m_ui->lineLengthBox, &QSpinBox::valueChanged, this, changed);
    connect(m_ui->linesBox, &QSpinBox::valueChanged, this, changed);
    connect(m_ui->wordTimingBox, &QCheckBox::toggled, this, changed);

    connect(m_ui->engineChooseButton, &QPushButton::clicked, this, &TConfigDlg::chooseEngine);
    connect(m_ui->engineDefaultButton, &QPushButton::clicked, this, [this] {
        setEnginePath({});
        emit enginePathChanged({});
    });
    showEngine();
}

void TConfigDlg::setEnginePath(const QString& path)
{
    m_enginePath = path;
    showEngine();
}

void TConfigDlg::showEngine()
{
    // The name of the program, with its whole path in the tooltip.
    m_ui->engineLabel->setText(m_enginePath.isEmpty() ? tr("Built-in engine")
                                                      : QFileInfo(m_enginePath).fileName());
    m_ui->engineLabel->setToolTip(m_enginePath.isEmpty()
                                      ? QDir::toNativeSeparators(defaultEnginePath())
                                      : QDir::toNativeSeparators(m_enginePath));
    m_ui->engineDefaultButton->setEnabled(!m_enginePath.isEmpty());
}

void TConfigDlg::chooseEngine()
{
    const QString start =
        QFileInfo(m_enginePath.isEmpty() ? defaultEnginePath() : m_enginePath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose the speech engine"), start);
    if (path.isEmpty())
        return;
    // The built-in engine chosen by its path stays the built-in one, wherever the program goes.
    const QString chosen =
        QFileInfo(path).absoluteFilePath() == QFileInfo(defaultEnginePath()).absoluteFilePath()
            ? QString()
            : QFileInfo(path).absoluteFilePath();
    setEnginePath(chosen);
    emit enginePathChanged(chosen);
}

void TConfigDlg::setSubtitleLayout(const ShapingRules& rules)
{
    m_layout = rules;
    m_showing = true;
    m_ui->shapingBox->setChecked(rules.enabled);
    m_ui->lineLengthBox->setValue(rules.lineLength);
    m_ui->linesBox->setValue(rules.lines);
    m_ui->lineLengthBox->setEnabled(rules.enabled);
    m_ui->linesBox->setEnabled(rules.enabled);
    m_ui->wordTimingBox->setChecked(rules.wordTiming);
    m_showing = false;
}

ShapingRules TConfigDlg::subtitleLayout() const
{
    // The rules the dialog does not show stay as they came.
    ShapingRules rules = m_layout;
    rules.enabled = m_ui->shapingBox->isChecked();
    rules.lineLength = m_ui->lineLengthBox->value();
    rules.lines = m_ui->linesBox->value();
    rules.wordTiming = m_ui->wordTimingBox->isChecked();
    return rules;
}

TConfigDlg::~TConfigDlg() = default;

void TConfigDlg::Button1Click()
{
    const ShellResult result = m_menu->add();
    m_installed = m_menu->isInstalled();
    // Places passed over leave the entry incomplete: the state says so rather than "Added".
    m_note = result.ok && m_installed ? MenuNote::Added : MenuNote::State;
    showMenuState();
    if (!result.ok)
        emit failed(QString::fromStdWString(result.error));
}

void TConfigDlg::Button2Click()
{
    const ShellResult result = m_menu->remove();
    m_installed = m_menu->isInstalled();
    m_note = result.ok && !m_installed ? MenuNote::Removed : MenuNote::State;
    showMenuState();
    if (!result.ok)
        emit failed(QString::fromStdWString(result.error));
}

void TConfigDlg::refreshMenuState()
{
    const bool installed = m_menu->isInstalled();
    if (installed != m_installed)
        m_note = MenuNote::State;
    m_installed = installed;
    showMenuState();
}

void TConfigDlg::showMenuState()
{
    // The button just used is disabled now; the keyboard's focus goes to Close, not on to
    // the button that undoes it.
    const bool focusLost =
        (m_installed && m_ui->Button1->hasFocus()) || (!m_installed && m_ui->Button2->hasFocus());
    m_ui->Button1->setEnabled(!m_installed);
    m_ui->Button2->setEnabled(m_installed);
    if (focusLost)
        m_ui->closeButton->setFocus();
    switch (m_note) {
    case MenuNote::Added:
        m_ui->stateLabel->setText(tr("Added to the context menu."));
        break;
    case MenuNote::Removed:
        m_ui->stateLabel->setText(tr("Removed from the context menu."));
        break;
    case MenuNote::State:
        m_ui->stateLabel->setText(m_installed ? tr("The entry is in the context menu.")
                                              : tr("The entry is not in the context menu."));
        break;
    }
    // A longer note may take another line.
    if (layout())
        fitHeight();
}

void TConfigDlg::showEvent(QShowEvent* event)
{
    // Another copy of the program, or the command line, may have changed it meanwhile.
    m_note = MenuNote::State;
    refreshMenuState();
    QDialog::showEvent(event);
}

void TConfigDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        retranslate();
        showEngine();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refreshMenuState();
    }
    QDialog::changeEvent(event);
}

void TConfigDlg::fitHeight()
{
    // Measured in the fonts the style gives, which a widget has once polished.
    ensurePolished();
    for (QWidget* child : findChildren<QWidget*>())
        child->ensurePolished();
    // Every box forgets the heights it measured for the texts before.
    for (QLayout* box : layout()->findChildren<QLayout*>())
        box->invalidate();
    layout()->invalidate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

void TConfigDlg::retranslate()
{
#ifndef Q_OS_WIN
    // The design speaks of Explorer and administrators; on Linux the entry goes into the file
    // managers' menus, for this user alone.
    m_ui->Label1->setText(tr("Add this program to the file manager's context menu"));
    m_ui->Label2->setText(tr("The entry is made for you alone: no administrator rights are "
                             "needed."));
#endif
    // The state line in the language, and the height for all the texts.
    showMenuState();
}
