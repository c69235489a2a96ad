<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About</source>
            <translation>Über</translation>
        </message>
    </context>
    <context>
        <name>AboutPicture</name>
        <message>
            <source>Version </source>
            <translation>Version </translation>
        </message>
        <message>
            <source>Handwritten notes</source>
            <translation>Handschriftliche Notizen</translation>
        </message>
    </context>
    <context>
        <name>AlarmButtons</name>
        <message>
            <source>Snooze</source>
            <translation>Schlummern</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Beenden</translation>
        </message>
    </context>
    <context>
        <name>AlarmWindow</name>
        <message>
            <source>in 5 min</source>
            <translation>in 5 Min.</translation>
        </message>
        <message>
            <source>in 10 min</source>
            <translation>in 10 Min.</translation>
        </message>
        <message>
            <source>in 15 min</source>
            <translation>in 15 Min.</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>Dismiss &amp;all</source>
            <translation>&amp;Alle beenden</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>B&amp;eenden</translation>
        </message>
        <message>
            <source>Open note failure</source>
            <translation>Notiz kann nicht geöffnet werden</translation>
        </message>
        <message>
            <source>Load NoteInfo Failed!
</source>
            <translation>Notizverzeichnis kann nicht geladen werden!
</translation>
        </message>
        <message>
            <source>Snooze</source>
            <translation>Schlummern</translation>
        </message>
        <message>
            <source>The reminder is silent: %1</source>
            <translation>Die Erinnerung bleibt stumm: %1</translation>
        </message>
        <message>
            <source>Dismiss all reminders?</source>
            <translation>Alle Erinnerungen beenden?</translation>
        </message>
        <message>
            <source>Confirm</source>
            <translation>Bestätigen</translation>
        </message>
    </context>
    <context>
        <name>FolderBrowserDialog</name>
        <message>
            <source>Dialog</source>
            <translation>Dialog</translation>
        </message>
        <message>
            <source>Save Path</source>
            <translation>Speicherort</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>NoteApp</name>
        <message>
            <source>Padwick is already running.</source>
            <translation>Padwick läuft bereits.</translation>
        </message>
    </context>
    <context>
        <name>NoteExport</name>
        <message>
            <source>"%1" could not be written.

%2</source>
            <translation>„%1“ konnte nicht geschrieben werden.

%2</translation>
        </message>
        <message>
            <source>Open note failed: </source>
            <translation>Notiz konnte nicht geöffnet werden: </translation>
        </message>
        <message>
            <source>The picture could not be encoded.</source>
            <translation>Das Bild konnte nicht kodiert werden.</translation>
        </message>
        <message>
            <source>Note %1 could not be read.</source>
            <translation>Notiz %1 konnte nicht gelesen werden.</translation>
        </message>
    </context>
    <context>
        <name>NoteWindow</name>
        <message>
            <source>Undo all document changes?</source>
            <translation>Alle Änderungen am Dokument rückgängig machen?</translation>
        </message>
        <message>
            <source>About</source>
            <translation>Über</translation>
        </message>
        <message>
            <source>New Note</source>
            <translation>Neue Notiz</translation>
        </message>
        <message>
            <source>Clear Note</source>
            <translation>Notiz leeren</translation>
        </message>
        <message>
            <source>Delete Note</source>
            <translation>Notiz löschen</translation>
        </message>
        <message>
            <source>Move Note</source>
            <translation>Notiz verschieben</translation>
        </message>
        <message>
            <source>Revert to Saved</source>
            <translation>Gespeicherte Fassung wiederherstellen</translation>
        </message>
        <message>
            <source>Alarm...</source>
            <translation>Erinnerung...</translation>
        </message>
        <message>
            <source>Tools...</source>
            <translation>Werkzeuge...</translation>
        </message>
        <message>
            <source>Setting...</source>
            <translation>Einstellungen...</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>Beenden</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>Rückgängig</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>Wiederherstellen</translation>
        </message>
        <message>
            <source>Export Note...</source>
            <translation>Notiz exportieren...</translation>
        </message>
        <message>
            <source>Export All...</source>
            <translation>Alle exportieren...</translation>
        </message>
        <message>
            <source>Tools</source>
            <translation>Werkzeuge</translation>
        </message>
        <message>
            <source>First page</source>
            <translation>Erste Seite</translation>
        </message>
        <message>
            <source>Previous page</source>
            <translation>Vorige Seite</translation>
        </message>
        <message>
            <source>Next page</source>
            <translation>Nächste Seite</translation>
        </message>
        <message>
            <source>Last page</source>
            <translation>Letzte Seite</translation>
        </message>
        <message>
            <source>New note</source>
            <translation>Neue Notiz</translation>
        </message>
        <message>
            <source>Hand</source>
            <translation>Hand</translation>
        </message>
        <message>
            <source>Pen</source>
            <translation>Stift</translation>
        </message>
        <message>
            <source>Eraser</source>
            <translation>Radierer</translation>
        </message>
        <message>
            <source>The changes are not saved.

%1

Free some space or choose another folder, then close the program again.</source>
            <translation>Die Änderungen sind nicht gespeichert.

%1

Schaffen Sie Platz oder wählen Sie einen anderen Ordner, und schließen Sie das Programm dann erneut.</translation>
        </message>
        <message>
            <source>Clear current note?</source>
            <translation>Aktuelle Notiz leeren?</translation>
        </message>
        <message>
            <source>Confirm</source>
            <translation>Bestätigen</translation>
        </message>
        <message>
            <source>Delete current note?</source>
            <translation>Aktuelle Notiz löschen?</translation>
        </message>
        <message>
            <source>The folder already holds notes. Open those notes instead?</source>
            <translation>Der Ordner enthält bereits Notizen. Stattdessen diese Notizen öffnen?</translation>
        </message>
        <message>
            <source>Setting</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>The notes could not be moved to "%1". They stay in "%2".</source>
            <translation>Die Notizen konnten nicht nach „%1“ verschoben werden. Sie bleiben in „%2“.</translation>
        </message>
        <message>
            <source>Export Note</source>
            <translation>Notiz exportieren</translation>
        </message>
        <message>
            <source>Note %1.png</source>
            <translation>Notiz %1.png</translation>
        </message>
        <message>
            <source>Export All</source>
            <translation>Alle exportieren</translation>
        </message>
        <message>
            <source>Notes.pdf</source>
            <translation>Notizen.pdf</translation>
        </message>
        <message>
            <source>Exporting the notes...</source>
            <translation>Die Notizen werden exportiert...</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>ReminderDialog</name>
        <message>
            <source>Set Reminder</source>
            <translation>Erinnerung stellen</translation>
        </message>
        <message>
            <source>The hour must be a number from 0 to 23.</source>
            <translation>Die Stunde muss eine Zahl von 0 bis 23 sein.</translation>
        </message>
        <message>
            <source>The minute must be a number from 0 to 59.</source>
            <translation>Die Minute muss eine Zahl von 0 bis 59 sein.</translation>
        </message>
        <message>
            <source>Date</source>
            <translation>Datum</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>Uhrzeit</translation>
        </message>
        <message>
            <source>Hour</source>
            <translation>Stunde</translation>
        </message>
        <message>
            <source>Minute</source>
            <translation>Minute</translation>
        </message>
        <message>
            <source>Disable</source>
            <translation>Aus</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>ReorderDialog</name>
        <message>
            <source>Re-Order Note</source>
            <translation>Notiz umsortieren</translation>
        </message>
        <message>
            <source>Move Note to</source>
            <translation>Notiz verschieben nach</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
    </context>
    <context>
        <name>SettingDialog</name>
        <message>
            <source>Setting</source>
            <translation>Einstellungen</translation>
        </message>
        <message>
            <source>Opacity</source>
            <translation>Deckkraft</translation>
        </message>
        <message>
            <source>Page no.# position:</source>
            <translation>Position der Seitenzahl:</translation>
        </message>
        <message>
            <source>Top-Left</source>
            <translation>Oben links</translation>
        </message>
        <message>
            <source>Top-Right</source>
            <translation>Oben rechts</translation>
        </message>
        <message>
            <source>Bottom-Left</source>
            <translation>Unten links</translation>
        </message>
        <message>
            <source>Bottom-Right</source>
            <translation>Unten rechts</translation>
        </message>
        <message>
            <source>Save path:</source>
            <translation>Speicherort:</translation>
        </message>
        <message>
            <source>Button 1</source>
            <translation>Taste 1</translation>
        </message>
        <message>
            <source>Button 2</source>
            <translation>Taste 2</translation>
        </message>
        <message>
            <source>Button 3</source>
            <translation>Taste 3</translation>
        </message>
        <message>
            <source>Button 4</source>
            <translation>Taste 4</translation>
        </message>
        <message>
            <source>Assign to Scriva</source>
            <translation>Scriva zuweisen</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Are you sure to assign the Scriva to %1?</source>
            <translation>Soll Scriva wirklich %1 zugewiesen werden?</translation>
        </message>
        <message>
            <source>Assign Scriva to %1</source>
            <translation>Scriva %1 zuweisen</translation>
        </message>
    </context>
    <context>
        <name>ToolPalette</name>
        <message>
            <source>Tools</source>
            <translation>Werkzeuge</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Abbrechen</translation>
        </message>
        <message>
            <source>Init Offscreen Failure!</source>
            <translation>Die Zeichenfläche kann nicht angelegt werden!</translation>
        </message>
    </context>
</TS>
