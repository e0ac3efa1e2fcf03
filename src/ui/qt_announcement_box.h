#pragma once

#include <QObject>
#include <QPointer>

#include <string>

#include "service_client/announcement_box.h"

class QLabel;
class QLineEdit;

namespace ferrodot {

// 公告编辑框 and its hide link 公告隐藏按钮. ShowAnnouncement may be called from any thread;
// other threads' calls are carried to the UI thread.
class QtAnnouncementBox final : public QObject, public AnnouncementBox {
  public:
    QtAnnouncementBox(QLineEdit* edit, QLabel* hideLink, QObject* parent = nullptr);

    void ShowAnnouncement(const std::string& text) override;

  private:
    void Apply(const std::string& text);

    QPointer<QLineEdit> edit_;
    QPointer<QLabel> hideLink_;
};

}  // namespace ferrodot
