version=2
# The lines of TUXANW64's trace (the dated layout) as fields, for rsyslog's
# mmnormalize: "[1A2C:3F0] 05/03/2024 14:07:09.120 INFO     TUXAN      message".
# The ids are hexadecimal, the time local to the millisecond; the category is
# padded to ten columns and one blank, and the message's indentation (a tab a
# nesting level) is left out with the padding.
rule=tuxanw64:[%pid:char-to:\x3a%:%tid:char-to:]%] %day:char-to:/%/%month:char-to:/%/%year:number% %hour:char-to:\x3a%:%minute:char-to:\x3a%:%second:char-to:.%.%millisecond:number% %level:word%%-:whitespace%%category:word%%-:whitespace%%message:rest%
