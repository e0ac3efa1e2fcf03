#pragma once

// Stream answers in the shapes the site gives them (field names, nesting, types and sizes as its
// player answers have them); the ids, hosts and signatures are made up.
namespace ferrodot::site::test {

// x/player/wbi/playurl for a 21-minute video: DASH, the first address of each track on a peer's
// edge node, the CDN in its backups.
inline constexpr const char* kOrdinaryDash = R"({
 "code":0,"message":"0","ttl":1,
 "data":{"from":"local","result":"suee","message":"","quality":80,"format":"flv",
  "timelength":1262357,"accept_format":"hdflv2,flv,flv720,flv480,mp4",
  "accept_description":["高清 1080P+","高清 1080P","高清 720P","清晰 480P","流畅 360P"],
  "accept_quality":[112,80,64,32,16],"video_codecid":7,"seek_param":"start","seek_type":"offset",
  "dash":{"duration":1263,"minBufferTime":1.5,"min_buffer_time":1.5,
   "video":[
    {"id":80,"baseUrl":"https://xy118x182x230x17xy.mcdn.bilivideo.cn:4483/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?e=ig8euxZM2rNcNbdlhoNvNC8BqJIzNbfqXBvEqxTEto8BTrNvN0GvT90W5JZMkX_YN0MvXg8gNEV4NC8xNEV4N03eN0B5tZlqNxTEto8BTrNvNeZVuJ10Kj_g2UB02J0mN0B5tZlqNCNEto8BTrNvNC7MTX502C8f2jmMQJ6mqF2fka1mqx6gqj0eN0B599M=&uipk=5&nbs=1&deadline=1702211369&gen=playurlv2&os=mcdn&oi=3085087766&trid=0000f1c2f0ba8e5e4d5a9c0b1e2d3f4a5b6cu&mid=0&platform=pc&upsig=62e9d0ac61d4d0f4cb2a1c7be4a18e59&uparams=e,uipk,nbs,deadline,gen,os,oi,trid,mid,platform&mcdnid=1002971&bvc=vod&nettype=0&orderid=0,3&buvid=&build=0&f=u_0_0&agrr=1&bw=86731&logo=A0000001",
     "base_url":"https://xy118x182x230x17xy.mcdn.bilivideo.cn:4483/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?deadline=1702211369",
     "backupUrl":["https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?e=ig8euxZM2rNcNbdlhoNvNC8BqJIzNbfqXBvEqxTEto8BTrNvN0GvT90W5JZMkX_YN0MvXg8gNEV4NC8xNEV4N03eN0B5tZlqNxTEto8BTrNvNeZVuJ10Kj_g2UB02J0mN0B5tZlqNCNEto8BTrNvNC7MTX502C8f2jmMQJ6mqF2fka1mqx6gqj0eN0B599M=&uipk=5&nbs=1&deadline=1702211369&gen=playurlv2&os=cosbv&oi=3085087766&trid=f1c2f0ba8e5e4d5a9c0b1e2d3f4a5b6cu&mid=0&platform=pc&upsig=a4c1b7d9e2f3a5b6c7d8e9f0a1b2c3d4&uparams=e,uipk,nbs,deadline,gen,os,oi,trid,mid,platform&bvc=vod&nettype=0&orderid=1,3&buvid=&build=0&f=u_0_0&agrr=1&bw=86731&logo=40000000",
                  "https://upos-sz-estgoss.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?deadline=1702211369&gen=playurlv2&os=upos&orderid=2,3"],
     "backup_url":["https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?deadline=1702211369",
                   "https://upos-sz-estgoss.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-100050.m4s?deadline=1702211369"],
     "bandwidth":1129453,"mimeType":"video/mp4","mime_type":"video/mp4","codecs":"avc1.640032",
     "width":1920,"height":1080,"frameRate":"29.412","frame_rate":"29.412","sar":"1:1",
     "startWithSap":1,"start_with_sap":1,
     "SegmentBase":{"Initialization":"0-1004","indexRange":"1005-4072"},
     "segment_base":{"initialization":"0-1004","index_range":"1005-4072"},"codecid":7},
    {"id":64,"baseUrl":"http://112.48.20.33:8000/v1/resource/1348875273-1-100048.m4s?deadline=1702211369","base_url":"http://112.48.20.33:8000/v1/resource/1348875273-1-100048.m4s?deadline=1702211369",
     "backupUrl":null,"backup_url":null,"bandwidth":589126,"mimeType":"video/mp4","mime_type":"video/mp4",
     "codecs":"avc1.640028","width":1280,"height":720,"frameRate":"29.412","frame_rate":"29.412","sar":"1:1",
     "startWithSap":1,"start_with_sap":1,"SegmentBase":{"Initialization":"0-1003","indexRange":"1004-4071"},
     "segment_base":{"initialization":"0-1003","index_range":"1004-4071"},"codecid":7}],
   "audio":[
    {"id":30280,"baseUrl":"https://upos-sz-estgoss.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-30280.m4s?deadline=1702211369&os=upos",
     "base_url":"https://upos-sz-estgoss.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-30280.m4s?deadline=1702211369&os=upos",
     "backupUrl":["https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-30280.m4s?deadline=1702211369&os=cosbv"],
     "backup_url":["https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-30280.m4s?deadline=1702211369&os=cosbv"],
     "bandwidth":319173,"mimeType":"audio/mp4","mime_type":"audio/mp4","codecs":"mp4a.40.2","width":0,"height":0,
     "frameRate":"","frame_rate":"","sar":"","startWithSap":0,"start_with_sap":0,
     "SegmentBase":{"Initialization":"0-907","indexRange":"908-4015"},
     "segment_base":{"initialization":"0-907","index_range":"908-4015"},"codecid":0}],
   "dolby":{"type":0,"audio":null},"flac":null},
  "support_formats":[{"quality":80,"format":"flv","new_description":"1080P 高清","display_desc":"1080P","superscript":"","codecs":["avc1.640032"]}],
  "high_format":null,"last_play_time":0,"last_play_cid":0,"view_info":null}})";

// The same request for a supporter-only video seen without support: a three-minute trial as one
// file.
inline constexpr const char* kOrdinaryTrial = R"({
 "code":0,"message":"0","ttl":1,
 "data":{"from":"local","result":"suee","message":"","quality":32,"format":"mp4","timelength":180021,
  "accept_format":"mp4","accept_description":["清晰 480P"],"accept_quality":[32],"video_codecid":7,
  "seek_param":"start","seek_type":"second","is_preview":0,
  "durl":[{"order":1,"length":180021,"size":10857236,"ahead":"","vhead":"",
   "url":"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-16.mp4?deadline=1702211369&trial=1",
   "backup_url":["https://upos-sz-estgoss.bilivideo.com/upgcxcode/73/52/1348875273/1348875273-1-16.mp4?deadline=1702211369&trial=1"]}],
  "support_formats":[],"high_format":null,"last_play_time":0,"last_play_cid":0}})";

// An older video the site serves as one whole file even when DASH is asked for, its first
// address on an edge node.
inline constexpr const char* kOrdinaryWholeFile = R"({
 "code":0,"message":"0","ttl":1,
 "data":{"from":"local","result":"suee","message":"","quality":64,"format":"mp4720","timelength":1261440,
  "accept_format":"mp4720,mp4","accept_description":["高清 720P","流畅 360P"],"accept_quality":[64,16],
  "video_codecid":7,"seek_param":"start","seek_type":"second",
  "durl":[{"order":1,"length":1261440,"size":98547120,"ahead":"","vhead":"",
   "url":"https://cn-gddg-cm-01-07.bilivideo.com:486/upgcxcode/40/21/170001/170001-1-64.mp4?deadline=1702211369",
   "backup_url":["https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/40/21/170001/170001-1-64.mp4?deadline=1702211369",
                 "https://upos-sz-mirrorhw.bilivideo.com/upgcxcode/40/21/170001/170001-1-64.mp4?deadline=1702211369"]}],
  "support_formats":[],"high_format":null,"last_play_time":0,"last_play_cid":0}})";

// A very old video split into flv pieces.
inline constexpr const char* kOrdinaryPieces = R"({
 "code":0,"message":"0","ttl":1,
 "data":{"from":"local","result":"suee","quality":16,"format":"flv360","timelength":1261440,
  "accept_quality":[16],"video_codecid":7,
  "durl":[{"order":1,"length":360000,"size":20971520,"url":"https://upos-sz-mirrorcos.bilivideo.com/a/170001-1-1.flv?deadline=1702211369","backup_url":null},
          {"order":2,"length":360000,"size":20971520,"url":"https://upos-sz-mirrorcos.bilivideo.com/a/170001-1-2.flv?deadline=1702211369","backup_url":null},
          {"order":3,"length":541440,"size":31457280,"url":"https://upos-sz-mirrorcos.bilivideo.com/a/170001-1-3.flv?deadline=1702211369","backup_url":null}]}})";

// pgc/player/web/v2/playurl of a members-only episode without a membership: a preview.
inline constexpr const char* kBangumiPreview = R"({
 "code":0,"message":"success",
 "result":{"play_check":{"play_detail":"PLAY_PREVIEW","limit_play_reason":"","can_play":1},
  "play_view_business_info":{"user_status":{"watch_progress":{"current_watch_progress":0}}},
  "play_video_type":"normal","is_preview":1,"is_drm":false,
  "video_info":{"quality":32,"format":"mp4","timelength":180021,"is_preview":1,
   "accept_quality":[32],"accept_format":"mp4","accept_description":["清晰 480P"],"video_codecid":7,
   "durl":[{"order":1,"length":180021,"size":9437184,"ahead":"","vhead":"",
    "url":"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/11/22/7002/7002-1-30032.mp4?deadline=1702211369&preview=1",
    "backup_url":[]}],
   "support_formats":[]}}})";

// The v2 answer for an episode locked to other regions: code 0 and no streams.
inline constexpr const char* kBangumiAreaLimit = R"({
 "code":0,"message":"success",
 "result":{"play_check":{"play_detail":"PLAY_NONE","limit_play_reason":"AREA_LIMIT","can_play":0},
  "play_view_business_info":{"user_status":{"watch_progress":{"current_watch_progress":0}}},
  "play_video_type":"none","is_preview":0,"is_drm":false,"video_info":null}})";

// The v2 answer of a free episode: DASH in video_info, snake_case addresses.
inline constexpr const char* kBangumiDash = R"({
 "code":0,"message":"success",
 "result":{"play_check":{"play_detail":"PLAY_WHOLE","limit_play_reason":"","can_play":1},
  "play_video_type":"normal","is_preview":0,"is_drm":false,
  "video_info":{"quality":80,"format":"flv","timelength":1420021,"is_preview":0,"accept_quality":[80,64,32,16],
   "video_codecid":12,
   "dash":{"duration":1421,"min_buffer_time":1.5,
    "video":[{"id":80,"base_url":"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/11/22/7001/7001-1-100026.m4s?deadline=1702211369","backup_url":[],"bandwidth":689125,"mime_type":"video/mp4","codecs":"hev1.1.6.L150.90","width":1920,"height":1080,"frame_rate":"23.976","codecid":12},
             {"id":80,"base_url":"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/11/22/7001/7001-1-100024.m4s?deadline=1702211369","backup_url":[],"bandwidth":987125,"mime_type":"video/mp4","codecs":"avc1.640032","width":1920,"height":1080,"frame_rate":"23.976","codecid":7}],
    "audio":[{"id":30280,"base_url":"https://upos-sz-mirrorcos.bilivideo.com/upgcxcode/11/22/7001/7001-1-30280.m4s?deadline=1702211369","backup_url":[],"bandwidth":192125,"mime_type":"audio/mp4","codecs":"mp4a.40.2","codecid":0}]}}}})";

}  // namespace ferrodot::site::test
