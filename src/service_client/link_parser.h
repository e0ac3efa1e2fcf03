#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "app/services.h"
#include "service_client/list_page.h"
#include "service_client/listing_layout.h"
#include "service_client/parse_service.h"

namespace ferrodot {

class AnnouncementBox;
class UiThread;
class VideoList;
class VideoListView;

// What link parsing works with; everything outlives the parser.
struct LinkParserParts {
    ParseService& service;
    Services services;
    UiThread& uiThread;
    VideoList& videoList;           // the rows others read
    VideoListView& videoListView;   // the widget
    AnnouncementBox& announcement;  // 公告编辑框
};

// Pasted text -> video list. ParseLink runs on the UI thread and starts one thread per parse,
// which asks the service about each link the text names, in turn (LinksToParse); the answers
// are carried back to the UI thread, which shows them as they come: the rows of every link one
// after another, numbered through, each row keeping its link and part. A list of videos is
// shown page by page as its pages come in. A parse that fails empties the list; with several
// links one box at the end names those that failed. When the user starts another parse before
// the answers are in, only the latest parse is shown; an earlier one stops asking and is
// dropped without a word. `uiThread` must drop posted work once the parser is gone.
class LinkParser {
  public:
    explicit LinkParser(LinkParserParts parts);
    // Waits for the parse threads; none of them waits for the UI thread.
    ~LinkParser();
    LinkParser(const LinkParser&) = delete;
    LinkParser& operator=(const LinkParser&) = delete;

    // The parse button, with the current text of 视频链接编辑框. UI thread.
    void ParseLink(const std::string& text);
    // The click on 自动加标题选择框 with its new state: the option is set (and stored) and a
    // filled list parsed again with it. UI thread.
    void TitleOptionChanged(bool checked, const std::string& linkText);
    // Every trigger of "下载选中视频" feeds the advanced-mode gesture. UI thread.
    void DownloadSelectedTriggered(const std::string& linkText);
    int AdvancedClickCount() const { return advancedClickCount_; }

    // Blocks until every parse thread has ended (their results may still wait for the UI
    // thread). For shutdown and tests.
    void WaitForParses();

  private:
    // What a parse thread found for one link, ready to be shown.
    struct ParseResult {
        AnswerStatus status = AnswerStatus::Empty;
        std::string announcement;  // api_msg
        std::string message;       // msg
        ListingLayout layout;
        bool list = false;
        bool listEnds = false;  // the first page is the only one
        bool first = true;      // the parse's first link: its rows replace the list
        bool several = false;   // the parse has more links than one
    };

    // `stop` is the parse's own: a later parse and the program's end both request it.
    void RunParse(const std::stop_token& stop, const std::vector<std::string>& links, int qn,
                  bool autoTitle);
    // The first answer about `link`, its rows numbered on after `listed`; `page` gets the list
    // page it is, if any.
    ParseResult ListLink(const std::string& link, int qn, bool autoTitle, long long listed,
                         ListPageAnswer& page) const;
    // Reads the pages after the first while this parse is the latest; posts each one's rows.
    // `listed` counts the rows of the whole parse.
    void ReadListPages(const std::stop_token& stop, const std::string& link, int qn, bool autoTitle,
                       const ListPageAnswer& first, long long& listed);
    // The showing side ignores what a parse found once the parse is stopped.
    void ShowResult(const std::stop_token& stop, const ParseResult& result);
    // The end of a parse of several links: the links that failed, and the note on videos
    // without parts.
    void ShowSeveralEnd(const std::stop_token& stop, const std::vector<std::string>& failures,
                        bool noParts);
    void AppendRows(const std::stop_token& stop, const std::vector<VideoRow>& rows);
    void ShowListMessage(const std::stop_token& stop, const std::string& text, bool failure);

    LinkParserParts parts_;
    int advancedClickCount_ = 0;  // UI thread only
    // UI thread only: the stop of the latest parse, the one whose answer is wanted.
    std::stop_source latest_{std::nostopstate};
};

}  // namespace ferrodot
