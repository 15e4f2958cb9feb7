import QtQuick 2.15
import QtTest 1.15
import "qrc:/qml/comps"

Item {
    id: top
    width: 800
    height: 100

    TestRoot { id: shell; anchors.fill: parent }
    Component { id: navComp; QmlPageNavigation {} }
    SignalSpy { id: spy; signalName: "requestPage" }

    TestCase {
        name: "PageNavigation"
        when: windowShown

        function rowOf(nav) {
            for (var i = 0; i < nav.children.length; ++i)
                if (nav.children[i].objectName === "pageNavRow")
                    return nav.children[i];
            return null;
        }

        // What a user sees left to right: buttons by their label, dots as "...".
        function shown(nav) {
            var row = rowOf(nav);
            var out = [];
            for (var i = 0; i < row.children.length; ++i) {
                var c = row.children[i];
                if (!c.visible || c.objectName === "")
                    continue;
                out.push(c.label !== undefined ? c.label : c.text);
            }
            return out.join(" ");
        }

        function test_buttons_data() {
            return [
                {tag: "no items", count: 0, page: 1, want: ""},
                {tag: "ten items, one page", count: 10, page: 1, want: ""},
                {tag: "eleven items", count: 11, page: 1, want: "< 1 2 >"},
                {tag: "23 items on page 1", count: 23, page: 1, want: "< 1 2 3 >"},
                {tag: "50 items on page 5", count: 50, page: 5, want: "< 1 2 3 4 5 >"},
                {tag: "100 items on page 1", count: 100, page: 1, want: "< 1 2 3 4 ... 10 >"},
                {tag: "100 items on page 4", count: 100, page: 4, want: "< 1 ... 3 4 5 ... 10 >"},
                {tag: "100 items on page 6", count: 100, page: 6, want: "< 1 ... 5 6 7 ... 10 >"},
                {tag: "100 items on page 8", count: 100, page: 8, want: "< 1 ... 7 8 9 10 >"},
                {tag: "100 items on page 10", count: 100, page: 10, want: "< 1 ... 7 8 9 10 >"},
                {tag: "60 items on page 4", count: 60, page: 4, want: "< 1 ... 3 4 5 6 >"}
            ];
        }
        function test_buttons(data) {
            var nav = createTemporaryObject(navComp, shell, {itemCount: data.count, pageCurrent: data.page});
            compare(shown(nav), data.want);
        }

        function test_arrowsAndHighlight() {
            var nav = createTemporaryObject(navComp, shell, {itemCount: 100, pageCurrent: 1});
            var row = rowOf(nav);
            var prev, next, first;
            for (var i = 0; i < row.children.length; ++i) {
                var c = row.children[i];
                if (c.objectName === "pagePrev") prev = c;
                if (c.objectName === "pageNext") next = c;
                if (c.objectName === "pageFirst") first = c;
            }
            verify(!prev.enabled);
            compare(prev.opacity, 0.3);
            verify(next.enabled);
            verify(Qt.colorEqual(first.children[0].color, "#1989FA"));
            spy.target = nav;
            spy.clear();
            mouseClick(next);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], 2);
            compare(spy.signalArguments[0][1], 10);
            verify(Qt.colorEqual(first.children[0].color, "#666666"));
            nav.pageCurrent = 10;
            verify(!next.enabled);
        }

        function test_calcNewPage_data() {
            return [
                {tag: "empty", page: "", sent: 0},
                {tag: "undefined", page: undefined, sent: 0},
                {tag: "below 1", page: 0, sent: 0},
                {tag: "above the count", page: 4, sent: 0},
                {tag: "the current page", page: 2, sent: 0},
                {tag: "another page", page: 3, sent: 3},
                {tag: "as text", page: "1", sent: 1}
            ];
        }
        function test_calcNewPage(data) {
            var nav = createTemporaryObject(navComp, shell, {itemCount: 23, pageCurrent: 2});
            spy.target = nav;
            spy.clear();
            nav.calcNewPage(data.page);
            compare(spy.count, data.sent ? 1 : 0);
            compare(nav.pageCurrent, data.sent ? data.sent : 2);
            if (data.sent)
                compare(spy.signalArguments[0][0], data.sent);
        }
    }
}
