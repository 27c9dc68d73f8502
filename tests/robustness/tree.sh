# The library's tree for the robustness scripts, sourced by them: "all" for
# ALLUSERSPROFILE with a small valid brelo.ini, the trace folder under it,
# "user" for USERPROFILE, and the trace configuration written on demand.
#
#   tree_paths DIR        sets $all, $trace and $user under DIR
#   lay_tree DIR          the same, and makes them
#   configure_trace PRIORITY NBMAXFILE FILESIZE
#                         writes $trace/log4crc.xml: the category TUXAN at
#                         PRIORITY into tuxan.log, dated layout
#   windows PATH          PATH as Wine names it (Z:\...)

tree_paths() {
    all="$1/all"
    trace="$all/Application Data/lumentarvio/brelo"
    user="$1/user"
}

lay_tree() {
    tree_paths "$1"
    mkdir -p "$all/lumentarvio/brelo" "$trace" "$user"
    printf '[DIR]\r\nDirEXE=C:\\Brelo\r\n[CONFIG]\r\nNbCanaux=1\r\n[Canal1]\r\nTcanal=3\r\nIndex=1\r\nProtocole=4\r\nTconnexion=2\r\nNbPAD=1\r\n[Protocole4]\r\nNomLib=brlx25.dll\r\n[Canal1.PAD1]\r\nPAD=5\r\nNbLAD=1\r\n[Canal1.PAD1.LAD1]\r\nLAD=6\r\nNomLAD=AUTOM01\r\nNbAlias=1\r\nNomAlias1=PRESSE1\r\n' \
        > "$all/lumentarvio/brelo/brelo.ini"
}

configure_trace() {
    cat > "$trace/log4crc.xml" <<XML
<?xml version="1.0" encoding="ISO-8859-1"?>
<log4c version="1.2.1">
  <config>
    <nbmaxfile>$2</nbmaxfile>
    <filesize>$3</filesize>
  </config>
  <category name="TUXAN" priority="$1" appender="%ALLUSERSPROFILE%\Application Data\lumentarvio\brelo\tuxan.log"/>
  <appender name="%ALLUSERSPROFILE%\Application Data\lumentarvio\brelo\tuxan.log" type="stream" layout="dated"/>
  <layout name="dated" type="dated"/>
</log4c>
XML
}

windows() { printf 'Z:%s' "$1" | tr / '\\'; }
