#pragma once

#include "core/providers/async_value.h"
#include "presentation/features/registers/register_page.h"

#include <QList>

namespace vemlok {

// Shows on the page how a list loads: the list as it was while it reloads, emptyText for an empty
// list, and the content that makeContent builds otherwise.
template <typename T, typename MakeContent>
void showListState(RegisterPage& page, const AsyncValue<QList<T>>& list, const QString& emptyText,
                   MakeContent makeContent) {
    if (list.hasError())
        page.showFailure(list.error());
    else if (!list.hasValue())
        page.showLoading();
    else if (list.value().isEmpty())
        page.showMessage(emptyText);
    else
        page.showContent(makeContent(list.value()));
}

} // namespace vemlok
