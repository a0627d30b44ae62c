#include "app/start_page.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

StartPage::StartPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StartPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new QLabel(this);
    const QPixmap pixmap(QStringLiteral(":/assets/kavelora-logo.png"));
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto* title = new QLabel(QStringLiteral("كافلورا"), this);
    title->setObjectName(QStringLiteral("StartPageTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch();
}
