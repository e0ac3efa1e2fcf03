#pragma once

#include <string>

namespace ferrodot {

// 公告编辑框 with its hide link 公告隐藏按钮. Callable from any thread.
class AnnouncementBox {
  public:
    virtual ~AnnouncementBox() = default;
    // A non-empty text is shown with the hide link; an empty text hides both.
    virtual void ShowAnnouncement(const std::string& text) = 0;
};

}  // namespace ferrodot
