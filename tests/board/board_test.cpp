// SPDX-License-Identifier: GPL-3.0-or-later
// The club board: its figures against the export's and the logger's on one club folder, and
// the real server as a client sees it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "club/board_figures.h"
#include "club/board_server.h"
#include "export/contest_log.h"
#include "export/formats.h"
#include "export/stations.h"
#include "logfiles/log_files.h"
#include "logger/rate_display.h"
#include "logger/variant.h"
#include "screen/text_screen.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

std::string rec(const std::string& call, const std::string& cs, const std::string& time) {
    return make_record(call, cs, time).bytes();
}

// A moment of the contest's day, 27 June 2026, UTC.
std::time_t at(int hour, int minute) {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 5;
    tm.tm_mday = 27;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return ::timegm(&tm);
}

// A club folder as the laptops leave it: CLUB.DAT, and per station STATION.DAT, StarTime.DAT
// and band files.
struct ClubFolder {
    test::TempDir dir;
    explicit ClubFolder(const std::string& name) {
        dir.write(club_marker_file, "\"" + name + "\"\r\n\"vt-test\"\r\n");
    }
    std::string station(const std::string& name, std::optional<double> start = std::nullopt) {
        const std::string path = dir.file(name);
        fs::create_directories(path);
        std::ofstream(path + "/" + station_file)
            << "\"" << name << "\"\r\n\"laptop-" << name << "\"\r\n";
        if (start) std::ofstream(path + "/" + start_time_file) << " " << *start << " \r\n";
        return path;
    }
    void band(const std::string& station, const std::string& file,
              const std::vector<std::string>& records) {
        std::string bytes;
        for (const auto& r : records) bytes += r;
        std::ofstream(dir.file(station + "/" + file), std::ios::binary) << bytes;
    }
    // One more contact, as a replica arrives: the whole file written aside and renamed in.
    void arrive(const std::string& station, const std::string& file, const std::string& record) {
        const std::string path = dir.file(station + "/" + file);
        std::string bytes;
        if (fs::exists(path)) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::ofstream(path + ".tmp", std::ios::binary) << bytes + record;
        fs::rename(path + ".tmp", path);
    }
};

// Three stations started at 18:00: a repeat at one station, one across stations on another
// name of the same band and mode group, the same call again on other bands and modes, a
// station without contacts.
void fill(ClubFolder& c) {
    c.station("STN1", 18 * 3600);
    c.station("STN2", 18 * 3600 + 30);
    c.station("STN3", 18 * 3600 + 60);
    c.band("STN1", "40-SSB.BND",
           {rec("W1AW", "3A-CT", "18:05"), rec("K2XX", "2A-NNY", "18:40"),
            rec("W1AW", "3A-CT", "19:10")});
    c.band("STN1", "20-CW.BND", {rec("W1AW", "3A-CT", "18:20")});
    c.band("STN2", "40-PH.BND", {rec("W1AW", "3A-CT", "18:30"), rec("N3YY", "1D-EPA", "19:45")});
    c.band("STN2", "15-DIG.BND", {rec("W1AW", "3A-CT", "20:00"), rec("K2XX", "2A-NNY", "20:08")});
}

TEST(BoardFigures, AgreeWithTheExportAndTheLoggersProjection) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    BoardReader board(c.dir.path());
    const BoardFigures f = board.refresh(at(20, 15));

    ReadOptions opt;
    opt.dates_needed = false;
    const ContestLog log = read_folders(find_folders({c.dir.path()}), opt);
    const Score score = score_log(log, 1, 0);
    EXPECT_EQ(f.total, score.contacts);
    EXPECT_EQ(f.points, score.points);
    EXPECT_EQ(f.duplicates, static_cast<int>(score.duplicates.size()));
    ASSERT_EQ(f.stations.size(), 3u);
    for (const auto& row : score.stations) {
        auto st = std::find_if(f.stations.begin(), f.stations.end(),
                               [&](const BoardStation& s) { return s.name == row.name; });
        ASSERT_NE(st, f.stations.end()) << row.name;
        EXPECT_EQ(st->total, row.contacts) << row.name;
        EXPECT_EQ(st->duplicates, row.duplicates) << row.name;
    }
    // The figures themselves, so that agreeing on a wrong rule cannot pass.
    EXPECT_EQ(f.total, 6);
    EXPECT_EQ(f.points, 9);  // phone 1 + 1 + 1, CW 2, digital 2 + 2
    EXPECT_EQ(f.duplicates, 2);
    EXPECT_EQ(f.logged, 8);

    // The logger's screen, from every contact logged since the start at 18:00.
    TextScreen s;
    RateDisplay rate;
    rate.draw_projection(s, color_variant(), 20 * 3600 + 15 * 60, 18 * 3600, f.logged);
    ASSERT_TRUE(f.projection);
    EXPECT_EQ(*f.projection, static_cast<long>(std::floor(rate.projected_total())));
    EXPECT_EQ(*f.projection, 85);  // 8 in 2 h 15 min
}

TEST(BoardFigures, ChartRatesStationsAndTheLastContacts) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    BoardReader board(c.dir.path());
    const BoardFigures f = board.refresh(at(20, 15));

    EXPECT_EQ(f.bands, (std::vector<std::string>{"40-PH", "40-SSB", "20-CW", "15-DIG"}));
    // One bar per hour from the start to now; repeats are not drawn.
    ASSERT_EQ(f.hours.size(), 3u);
    EXPECT_EQ(f.hours[0].start, 18 * 60);
    EXPECT_EQ(f.hours[0].bands, (std::map<std::string, int>{{"40-SSB", 2}, {"20-CW", 1}}));
    EXPECT_EQ(f.hours[1].bands, (std::map<std::string, int>{{"40-PH", 1}}));
    EXPECT_EQ(f.hours[2].stations, (std::map<std::string, int>{{"STN2", 2}}));
    EXPECT_EQ(f.rate60, 3);  // 19:45, 20:00, 20:08
    EXPECT_EQ(f.rate10, 6);  // 20:08, six an hour

    EXPECT_EQ(f.stations[0].name, "STN1");
    EXPECT_EQ(f.stations[0].last, 19 * 60 + 10);
    EXPECT_TRUE(f.stations[0].silent);  // an hour ago
    EXPECT_EQ(f.stations[0].bands, (std::map<std::string, int>{{"40-SSB", 2}, {"20-CW", 1}}));
    EXPECT_FALSE(f.stations[1].silent);
    EXPECT_TRUE(f.stations[2].silent);
    EXPECT_FALSE(f.stations[2].last);

    ASSERT_EQ(f.last.size(), 8u);
    EXPECT_EQ(f.last[0].call, "K2XX");
    EXPECT_EQ(f.last[0].station, "STN2");
    EXPECT_EQ(f.last[0].exchange, "2A-NNY");
    EXPECT_EQ(f.last[0].band, "15-DIG");
    EXPECT_EQ(f.last[7].minute, 18 * 60 + 5);

    // Only the newest fifteen are listed.
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) many.push_back(rec("K" + std::to_string(i), "1A-ON", "20:10"));
    c.band("STN3", "80-CW.BND", many);
    const BoardFigures more = board.refresh(at(20, 15));
    ASSERT_EQ(more.last.size(), board_last_contacts);
    EXPECT_EQ(more.last[0].call, "K19");
}

TEST(BoardFigures, ProjectionOnlyAfterTheFirstHourOfAKnownStart) {
    ClubFolder c("Club");
    c.station("STN1", 18 * 3600);
    c.band("STN1", "40-SSB.BND", {rec("W1AW", "3A-CT", "18:05")});
    BoardReader board(c.dir.path());
    EXPECT_FALSE(board.refresh(at(18, 30)).projection);
    EXPECT_TRUE(board.refresh(at(19, 0)).projection);
    // Started anew at 18:30 (STARTAGN): the first hour again, with nothing else changed.
    std::ofstream(c.dir.file("STN1/") + start_time_file) << " 66600 \r\n";
    EXPECT_FALSE(board.refresh(at(19, 0)).projection);

    ClubFolder unstarted("Club");
    unstarted.station("STN1");
    unstarted.band("STN1", "40-SSB.BND", {rec("W1AW", "3A-CT", "18:05")});
    BoardReader none(unstarted.dir.path());
    const BoardFigures f = none.refresh(at(20, 0));
    EXPECT_FALSE(f.projection);
    EXPECT_EQ(f.total, 1);
    EXPECT_EQ(f.hours.front().start, 18 * 60);  // the chart begins at the first contact's hour
}

TEST(BoardFigures, ClockMarkAsVtClubStatusWarns) {
    // A contact stamped half an hour before it arrives here: the laptops' clocks disagree.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    auto stamp = [&](int minutes_back) {
        const int m = ((tm.tm_hour * 60 + tm.tm_min - minutes_back) % 1440 + 1440) % 1440;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d:%02d", m / 60, m % 60);
        return std::string(buf);
    };
    ClubFolder c("Club");
    c.station("OFF");
    c.station("ON");
    c.band("OFF", "40-SSB.BND", {rec("W1AW", "3A-CT", stamp(30))});
    c.band("ON", "40-SSB.BND", {rec("K2XX", "3A-CT", stamp(0))});
    const BoardFigures f = BoardReader(c.dir.path()).refresh(now);
    ASSERT_EQ(f.stations.size(), 2u);
    EXPECT_EQ(f.stations[0].clock_apart, 30);
    EXPECT_FALSE(f.stations[1].clock_apart);
}

TEST(BoardFigures, AStationOrContestFolderAloneIsItsOwnBoard) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    const BoardFigures f = BoardReader(c.dir.file("STN2")).refresh(at(20, 15));
    ASSERT_EQ(f.stations.size(), 1u);
    EXPECT_EQ(f.stations[0].name, "STN2");
    EXPECT_EQ(f.total, 4);
    EXPECT_EQ(f.club, "Hilltop ARC");
}

TEST(BoardJson, TextIsEscapedAndAlwaysValidUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"STN1", "\"STN1\""},
        {"<script>&", "\"\\u003cscript\\u003e\\u0026\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x01\n\x7f", 3), "\"\\u0001\\n\\u007f\""},
        {"K\xc3\xa4", "\"K\xc3\xa4\""},                 // UTF-8 kept
        {"\xff\xc3", "\"\\ufffd\\ufffd\""},             // broken bytes replaced
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong form
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // surrogate
        {"\xe2\x80\xa8", "\"\\u2028\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_quoted(c.in), c.out) << c.in;
    EXPECT_EQ(html_escaped("<b>\"X\"&'"), "&lt;b&gt;&quot;X&quot;&amp;&#39;");
}

// The real server on a free port of 127.0.0.1, its figures read again at every request.
struct RunningBoard {
    BoardServer server;
    int port = 0;
    std::thread thread;
    explicit RunningBoard(const std::string& folder)
        : server(folder, std::chrono::milliseconds(0)) {
        port = server.bind("127.0.0.1", 0);
        thread = std::thread([this] { server.run(); });
        // Serving before a test asks (and before stop() could find nothing to stop).
        for (int i = 0; i < 500 && !client().Get("/club.json"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RunningBoard() {
        server.stop();
        thread.join();
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5, 0);
        return c;
    }
};

// Every file of the folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(
    const std::string& d) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(d))
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return out;
}

TEST(BoardHttp, ServesTheFiguresThePageAndHead) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    RunningBoard b(c.dir.path());
    auto cli = b.client();
    auto json = cli.Get("/club.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_EQ(json->get_header_value("Content-Type"), "application/json; charset=utf-8");
    for (const char* key : {"\"club\":\"Hilltop ARC\"", "\"total\":6", "\"points\":9",
                            "\"duplicates\":2", "\"name\":\"STN1\",\"total\":3",
                            "\"bands\":{\"20-CW\":1,\"40-SSB\":2}", "\"call\":\"K2XX\""})
        EXPECT_NE(json->body.find(key), std::string::npos) << key << "\n" << json->body;

    auto page = cli.Get("/?kiosk=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string csp = page->get_header_value("Content-Security-Policy");
    EXPECT_EQ(csp.rfind("default-src 'self';", 0), 0u) << csp;
    EXPECT_EQ(csp.find("unsafe"), std::string::npos) << csp;
    EXPECT_EQ(page->body.find("http"), page->body.find("http://www.w3.org/2000/svg"))
        << "the page names no other site";

    auto head = cli.Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(page->body.size()));

    // Unchanged figures are not sent again.
    auto again = cli.Get("/club.json", {{"If-None-Match", json->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
}

TEST(BoardHttp, OnlyGetAndHeadOfItsTwoPathsAndTheFolderIsNeverTouched) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    const auto before = snapshot(c.dir.path());
    RunningBoard b(c.dir.path());
    auto cli = b.client();
    struct Refused {
        const char* method;
        httplib::Result result;
    };
    Refused refused[] = {
        {"POST", cli.Post("/", "x", "text/plain")},
        {"PUT", cli.Put("/club.json", "x", "text/plain")},
        {"DELETE", cli.Delete("/STN1/40-SSB.BND")},
        {"PATCH", cli.Patch("/", "x", "text/plain")},
        {"OPTIONS", cli.Options("/")},
    };
    for (auto& r : refused) {
        ASSERT_TRUE(r.result) << r.method;
        EXPECT_EQ(r.result->status, 405) << r.method;
        EXPECT_EQ(r.result->get_header_value("Allow"), "GET, HEAD") << r.method;
    }
    for (const char* path : {"/x", "/CLUB.DAT", "/STN1/40-SSB.BND", "/../CLUB.DAT",
                             "/%2e%2e/CLUB.DAT", "/STN1/", "/club.json/", "/index.html"}) {
        auto r = cli.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_EQ(r->body.find("W1AW"), std::string::npos) << path;
    }
    // A request line longer than any of the board's is refused before it is routed.
    auto uri = cli.Get("/" + std::string(20000, 'a'));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->status, 414);
    EXPECT_EQ(snapshot(c.dir.path()), before);
}

TEST(BoardHttp, IdleConnectionsDoNotHoldOthersUp) {
    // As browsers open connections ahead of need and leave them silent.
    ClubFolder c("Hilltop ARC");
    fill(c);
    RunningBoard b(c.dir.path());
    std::vector<int> idle;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(b.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        idle.push_back(fd);
    }
    auto cli = b.client();
    cli.set_read_timeout(2, 0);  // under the board's own time-out for a silent connection
    auto r = cli.Get("/club.json");
    for (int fd : idle) ::close(fd);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST(BoardHttp, ASecondBoardOnTheSamePortIsRefused) {
    ClubFolder c("Hilltop ARC");
    RunningBoard b(c.dir.path());
    BoardServer second(c.dir.path());
    EXPECT_THROW(second.bind("127.0.0.1", b.port), std::runtime_error);
}

TEST(BoardHttp, HostileNamesFromTheFolderStayText) {
    ClubFolder c("<script>alert(1)</script>");
    c.station("<b>X", 18 * 3600);
    c.band("<b>X", "40-SSB.BND", {rec("<i>Q", "1A-<u>", "18:05")});
    RunningBoard b(c.dir.path());
    auto cli = b.client();
    auto json = cli.Get("/club.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->body.find('<'), std::string::npos) << json->body;
    EXPECT_NE(json->body.find("\"name\":\"\\u003cb\\u003eX\""), std::string::npos) << json->body;
    EXPECT_NE(json->body.find("\"call\":\"\\u003ci\\u003eQ\""), std::string::npos) << json->body;
    auto page = cli.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
    EXPECT_NE(page->body.find("<title>&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST(BoardHttp, AReplicaGrowingShowsInTheNextUpdate) {
    ClubFolder c("Hilltop ARC");
    fill(c);
    RunningBoard b(c.dir.path());
    auto cli = b.client();
    auto first = cli.Get("/club.json");
    ASSERT_TRUE(first);
    EXPECT_NE(first->body.find("\"total\":6,"), std::string::npos);
    c.arrive("STN2", "15-DIG.BND", rec("VE3ZZ", "1E-ON", "20:11"));
    c.station("STN4");
    c.arrive("STN4", "2-FM.BND", rec("W1AW", "3A-CT", "20:12"));
    auto next = cli.Get("/club.json", {{"If-None-Match", first->get_header_value("ETag")}});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_NE(next->body.find("\"total\":8,"), std::string::npos) << next->body;
    EXPECT_NE(next->body.find("\"name\":\"STN4\",\"total\":1"), std::string::npos);
    EXPECT_NE(next->body.find("\"last\":[{\"time\":\"20:12\",\"station\":\"STN4\""),
              std::string::npos);
}

}  // namespace
}  // namespace vt
