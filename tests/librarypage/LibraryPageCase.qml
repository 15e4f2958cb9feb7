import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/js/global.js" as G

// The cases of the production library page in a LibraryPageRoot (host) over
// the real models and the fake server: the page made once, put back before
// each case, and the helpers the cases share.
TestCase {
    id: test
    when: windowShown
    // The main-window stand-in that holds the page, and what it holds.
    property Item host
    readonly property Item record: host ? findChild(host, "record") : null
    readonly property Loader pageLoader: host ? findChild(host, "pageLoader") : null
    readonly property Loader assetLoader: host ? findChild(host, "assetLoader") : null
    readonly property var page: pageLoader ? pageLoader.item : null
    readonly property string searchPath: "/resourcemanagerservice/api/search"

    function rows(n, extra) {
        var out = [];
        for (var i = 0; i < n; ++i) {
            var r = {"id": "r" + i, "name": "资源" + i, "type": 0, "creatorId": "u-1001", "fileSize": 2048,
                     "created": "2024-01-01 10:00:00", "domainType": 0};
            for (var k in extra || {})
                r[k] = extra[k];
            out.push(r);
        }
        return out;
    }
    function showRows(list) {
        page.fileList.refreshResourceFileList(false, {"currentPage": 1, "totalPage": 1, "totalCount": list.length,
                                                      "resourceList": list});
    }

    function initTestCase() {
        pageLoader.active = true;
        BaseSlotsClass.bindPages(page.fileList, page.toolBar, page.pathNav, page.searchBox, false);
        G.currentTab = 0;
    }
    function init() {
        verify(Fixture.reset());
        record.toasts = [];
        record.downCounts = [];
        G.currentDomainType = 0;
        G.useKnn = false;
        page.searchBox.resetSearchBox();
        page.toolBar.useKeywordsSearch = true;
        page.pathNav.refreshFolderPath([{"id": "_PUBLIC_DOMAIN_", "folderId": "_PUBLIC_DOMAIN_",
                                         "folderName": "公共空间", "domainType": 0, "canUpload": true},
                                        {"id": "f-news", "folderId": "f-news", "folderName": "新闻素材",
                                         "domainType": 0, "canUpload": true}]);
        tryVerify(function () { return G.currentPathNavFolderId === "f-news"; });
        page.fileList.switchShowView(true);
        showRows([]);
    }
    function searches() {
        return Fixture.requests(test.searchPath);
    }
    function lastSearch() {
        var all = searches();
        return all.length ? Fixture.body(all[all.length - 1]) : null;
    }
    function waitSearches(n) {
        tryVerify(function () { return searches().length >= n; }, 10000, "searches reached " + n);
    }
}
