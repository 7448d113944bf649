/*
 * Removes lone surrogate code units from line-edit input and keeps each complete high-low pair.
 */
#include "platform/WholeCharacterValidator.h"

QValidator::State WholeCharacterValidator::validate(QString &input, int &pos) const
{
    qsizetype i = 0;
    while (i < input.size()) {
        if (input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
            i += 2;
        } else if (input[i].isSurrogate()) {
            input.remove(i, 1);
            // The cursor steps back only when the removed unit lay before it, so it stays beside
            // the same text.
            if (pos > i)
                --pos;
        } else {
            ++i;
        }
    }
    return Acceptable;
}
