import QtQuick 2.15
import "../js/global.js" as G

// The toast queue of the main window: up to three toasts rise above the
// window's top edge, newer ones below older ones.
Item {
    id: manager
    property var toasts: []
    signal showNext()

    function showToast(msg) {
        showNext();
        var toast = toastComponent.createObject(null);
        if (!toast)
            return;
        manager.showNext.connect(toast.next);
        toast.closed.connect(function () { release(toast); });
        toasts.push(toast);
        toast.pop(msg);
    }

    function release(toast) {
        var i = toasts.indexOf(toast);
        if (i < 0)
            return;
        toasts.splice(i, 1);
        manager.showNext.disconnect(toast.next);
        toast.destroy();
    }

    Component.onDestruction: {
        for (var i = 0; i < toasts.length; ++i)
            toasts[i].destroy();
        toasts = [];
    }

    Component {
        id: toastComponent
        ToastItem {}
    }
}
