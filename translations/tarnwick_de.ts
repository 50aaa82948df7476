<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ArchiveFormat</name>
    <message>
        <source>This archive&apos;s format (%1) can be read but not changed.</source>
        <translation>Archive dieses Formats (%1) können gelesen, aber nicht geändert werden.</translation>
    </message>
</context>
<context>
    <name>ArchiveListing</name>
    <message>
        <source>%1 files, %2kB</source>
        <translation>%1 Dateien, %2 kB</translation>
    </message>
    <message>
        <source>Open New Archive</source>
        <translation>Archiv öffnen</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
</context>
<context>
    <name>BrowserFormats</name>
    <message>
        <source> Kb</source>
        <translation> KB</translation>
    </message>
    <message>
        <source> %1 Folders and %2 kB in files </source>
        <translation> %1 Ordner, %2 kB in Dateien </translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>usage:
  tarnwick                        opens in the browser view of the current folder
  tarnwick file.zip               opens that archive in the archive view
  tarnwick file.rar               asks for a folder and extracts the RAR archive into it
  tarnwick -ADD mask archive      compresses the files matching mask (for example
                                  &apos;/home/me/docs/*.txt&apos;) into archive, then ends
  tarnwick -EXT archive folder    extracts every entry of archive into folder, then ends
  tarnwick --help, -h             prints this text
  tarnwick --version              prints the version
-ADD and -EXT end with exit status 0 for success and 1 otherwise; they also run without a
display, the window does not.
</source>
        <translation>Aufruf:
  tarnwick                        öffnet die Dateiansicht des aktuellen Ordners
  tarnwick datei.zip              öffnet dieses Archiv in der Archivansicht
  tarnwick datei.rar              fragt nach einem Ordner und entpackt das RAR-Archiv dorthin
  tarnwick -ADD maske archiv      packt die zur Maske passenden Dateien (zum Beispiel
                                  &apos;/home/ich/texte/*.txt&apos;) in das Archiv und endet
  tarnwick -EXT archiv ordner     entpackt alle Einträge des Archivs in den Ordner und endet
  tarnwick --help, -h             zeigt diesen Text
  tarnwick --version              zeigt die Version
-ADD und -EXT enden mit dem Status 0 bei Erfolg und sonst 1; sie laufen auch ohne
Bildschirm, das Fenster nicht.
</translation>
    </message>
    <message>
        <source>tarnwick: unknown option %1
</source>
        <translation>tarnwick: unbekannte Option %1
</translation>
    </message>
    <message>
        <source>tarnwick: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); only -ADD and -EXT run without one
</source>
        <translation>tarnwick: kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt); nur -ADD und -EXT laufen ohne
</translation>
    </message>
    <message>
        <source>tarnwick: cannot load the window from %1: %2
</source>
        <translation>tarnwick: Das Fenster kann nicht aus %1 geladen werden: %2
</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
</context>
<context>
    <name>Create</name>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Create archive</source>
        <translation>Archiv erstellen</translation>
    </message>
    <message>
        <source>Standard ZIP Archive</source>
        <translation>Standard-ZIP-Archiv</translation>
    </message>
    <message>
        <source>Add files to Archive</source>
        <translation>Dateien zum Archiv hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Create new Archive - add files</source>
        <translation>Neues Archiv erstellen - Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>The new archive could not replace %1 (%2). It was kept as %3.</source>
        <translation>Das neue Archiv konnte %1 nicht ersetzen (%2). Es wurde als %3 behalten.</translation>
    </message>
</context>
<context>
    <name>Delete</name>
    <message>
        <source>Sorry, cannot delete file(s) from splitted archive</source>
        <translation>Aus einem geteilten Archiv können leider keine Dateien gelöscht werden</translation>
    </message>
</context>
<context>
    <name>EntryViewer</name>
    <message>
        <source>The TEMP Directory specified in Enviroment Option dos not exist</source>
        <translation>Der in den Einstellungen angegebene temporäre Ordner existiert nicht</translation>
    </message>
</context>
<context>
    <name>Errors</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>„%1“ ist keine gültige ganze Zahl</translation>
    </message>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
</context>
<context>
    <name>Estimate</name>
    <message>
        <source>calculation...</source>
        <translation>Berechnung...</translation>
    </message>
    <message>
        <source>Some function working</source>
        <translation>Eine Funktion läuft gerade</translation>
    </message>
</context>
<context>
    <name>Library</name>
    <message>
        <source>Cannot load %1</source>
        <translation>%1 kann nicht geladen werden</translation>
    </message>
    <message>
        <source>No library is loaded.</source>
        <translation>Es ist keine Bibliothek geladen.</translation>
    </message>
    <message>
        <source>%1 not found</source>
        <translation>%1 nicht gefunden</translation>
    </message>
</context>
<context>
    <name>OpsRows</name>
    <message>
        <source> Kb</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Floppy drive</source>
        <translation>Diskettenlaufwerk</translation>
    </message>
    <message>
        <source>Hard drive</source>
        <translation>Festplatte</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>CDROM</source>
        <translation>CD-ROM</translation>
    </message>
</context>
<context>
    <name>Prompts</name>
    <message>
        <source>Not Allowed</source>
        <translation>Nicht erlaubt</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>RarWorkflow</name>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Sorry, UnRar DLL not found...</source>
        <translation>Die UnRAR-Bibliothek wurde leider nicht gefunden...</translation>
    </message>
    <message>
        <source>Extract RAR Archive</source>
        <translation>RAR-Archiv entpacken</translation>
    </message>
    <message>
        <source>RAR Archives</source>
        <translation>RAR-Archive</translation>
    </message>
    <message>
        <source>Some operation running...</source>
        <translation>Ein Vorgang läuft gerade...</translation>
    </message>
    <message>
        <source>Please specify directory to UnRar</source>
        <translation>Bitte den Ordner zum Entpacken des RAR-Archivs angeben</translation>
    </message>
    <message>
        <source>Insert disk with %1</source>
        <translation>Bitte den Datenträger mit %1 einlegen</translation>
    </message>
</context>
<context>
    <name>Registration</name>
    <message>
        <source>Cannot load library &apos;XceedZip.Dll&apos;.</source>
        <translation>Die Bibliothek &apos;XceedZip.Dll&apos; kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Library does not export function DllRegisterServer.</source>
        <translation>Die Bibliothek exportiert die Funktion DllRegisterServer nicht.</translation>
    </message>
    <message>
        <source>DllRegisterServer returned error 0x</source>
        <translation>DllRegisterServer meldete den Fehler 0x</translation>
    </message>
</context>
<context>
    <name>Registry</name>
    <message>
        <source>The registry key %1\%2 does not exist.</source>
        <translation>Der Registrierungsschlüssel %1\%2 existiert nicht.</translation>
    </message>
    <message>
        <source>The registry value &quot;%1&quot; of %2\%3 does not exist.</source>
        <translation>Der Registrierungswert „%1“ von %2\%3 existiert nicht.</translation>
    </message>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Der Ordner %1 kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Kein Platz mehr auf dem Datenträger</translation>
    </message>
    <message>
        <source>Cannot write the registry file %1: %2</source>
        <translation>Die Registrierungsdatei %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the registry file %1: %2</source>
        <translation>Die Registrierungsdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The registry file %1 is damaged: %2</source>
        <translation>Die Registrierungsdatei %1 ist beschädigt: %2</translation>
    </message>
</context>
<context>
    <name>Rename</name>
    <message>
        <source>The archive was not found. Nothing was renamed.</source>
        <translation>Das Archiv wurde nicht gefunden. Es wurde nichts umbenannt.</translation>
    </message>
    <message>
        <source>The archive cannot be read%1. Nothing was renamed.</source>
        <translation>Das Archiv kann nicht gelesen werden%1. Es wurde nichts umbenannt.</translation>
    </message>
    <message>
        <source>You cannot try delete / add / rename / sfx operation with splitted archive!</source>
        <translation>Löschen, Hinzufügen, Umbenennen und SFX sind bei einem geteilten Archiv nicht möglich!</translation>
    </message>
    <message>
        <source>This archive has a program or other data in front of it; files inside it cannot be renamed. Nothing was changed.</source>
        <translation>Vor diesem Archiv steht ein Programm oder andere Daten; Dateien darin können nicht umbenannt werden. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>%1 is no longer in the archive. Nothing was renamed.</source>
        <translation>%1 ist nicht mehr im Archiv. Es wurde nichts umbenannt.</translation>
    </message>
    <message>
        <source>%1 is a folder; only files can be renamed.</source>
        <translation>%1 ist ein Ordner; nur Dateien können umbenannt werden.</translation>
    </message>
    <message>
        <source>Another program is writing this archive right now. Nothing was renamed; try again when it has finished.</source>
        <translation>Ein anderes Programm schreibt gerade in dieses Archiv. Es wurde nichts umbenannt; versuchen Sie es erneut, wenn es fertig ist.</translation>
    </message>
    <message>
        <source>Another program wrote the archive at the same time. Nothing was renamed.</source>
        <translation>Ein anderes Programm hat gleichzeitig in das Archiv geschrieben. Es wurde nichts umbenannt.</translation>
    </message>
    <message>
        <source>The rename was stopped. Nothing was renamed.</source>
        <translation>Das Umbenennen wurde abgebrochen. Es wurde nichts umbenannt.</translation>
    </message>
    <message>
        <source>The archive could not be written%1. It is unchanged: %2 keeps its name.</source>
        <translation>Das Archiv konnte nicht geschrieben werden%1. Es ist unverändert: %2 behält seinen Namen.</translation>
    </message>
    <message>
        <source>Sorry, this function is aviable only in archive mode!</source>
        <translation>Diese Funktion steht leider nur in der Archivansicht zur Verfügung!</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder; only files can be renamed.</source>
        <translation>„%1“ ist ein Ordner; nur Dateien können umbenannt werden.</translation>
    </message>
    <message>
        <source>Rename file in archive</source>
        <translation>Datei im Archiv umbenennen</translation>
    </message>
    <message>
        <source>Type new name here</source>
        <translation>Neuen Namen hier eingeben</translation>
    </message>
    <message>
        <source>The new name is empty. The file keeps its name.</source>
        <translation>Der neue Name ist leer. Die Datei behält ihren Namen.</translation>
    </message>
    <message>
        <source>The new name is the same as the old one. Nothing was changed.</source>
        <translation>Der neue Name ist derselbe wie der alte. Es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>The new name must be a file name only: it cannot contain &quot;/&quot; or &quot;\&quot;, be &quot;.&quot; or &quot;..&quot;, or hold control characters. The file keeps its name.</source>
        <translation>Der neue Name darf nur ein Dateiname sein: Er darf weder „/“ noch „\“ oder Steuerzeichen enthalten und nicht „.“ oder „..“ lauten. Die Datei behält ihren Namen.</translation>
    </message>
    <message>
        <source>The new name is too long for a file name. The file keeps its name.</source>
        <translation>Der neue Name ist zu lang für einen Dateinamen. Die Datei behält ihren Namen.</translation>
    </message>
    <message>
        <source>The archive already holds &quot;%1&quot;. Choose another name; both files stay as they are.</source>
        <translation>Das Archiv enthält bereits „%1“. Wählen Sie einen anderen Namen; beide Dateien bleiben, wie sie sind.</translation>
    </message>
</context>
<context>
    <name>Repair</name>
    <message>
        <source>data cut short (the archive ends inside it)</source>
        <translation>Daten abgeschnitten (das Archiv endet mitten darin)</translation>
    </message>
    <message>
        <source>data damaged (CRC or decompression error)</source>
        <translation>Daten beschädigt (CRC- oder Entpackfehler)</translation>
    </message>
    <message>
        <source>header missing or damaged</source>
        <translation>Kopfdaten fehlen oder sind beschädigt</translation>
    </message>
    <message>
        <source>compression method cannot be checked without the central directory</source>
        <translation>die Komprimierungsmethode kann ohne das zentrale Verzeichnis nicht geprüft werden</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>There is no folder where the settings may be written.</source>
        <translation>Es gibt keinen Ordner, in den die Einstellungen geschrieben werden dürfen.</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden.</translation>
    </message>
</context>
<context>
    <name>SfxCommand</name>
    <message>
        <source>Please open some ZIP archive first...</source>
        <translation>Bitte zuerst ein ZIP-Archiv öffnen...</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Cannot start %1.</source>
        <translation>%1 kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>No text editor was found.</source>
        <translation>Es wurde kein Texteditor gefunden.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Create archive</source>
        <translation>Archiv erstellen</translation>
    </message>
    <message>
        <source>Standard ZIP Archive</source>
        <translation>Standard-ZIP-Archiv</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Sorry, UnRar.DLL not found. Add this file to directory</source>
        <translation>UnRar.DLL wurde leider nicht gefunden. Legen Sie diese Datei in den Programmordner</translation>
    </message>
    <message>
        <source>New file</source>
        <translation>Neue Datei</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>Calculate</source>
        <translation>Berechnen</translation>
    </message>
    <message>
        <source>View file</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparieren</translation>
    </message>
    <message>
        <source>SFX Extractor</source>
        <translation>Selbstentpacker</translation>
    </message>
    <message>
        <source>Some operation running...</source>
        <translation>Ein Vorgang läuft gerade...</translation>
    </message>
    <message>
        <source>Some operation Running...</source>
        <translation>Ein Vorgang läuft gerade...</translation>
    </message>
    <message>
        <source>Some operations running...</source>
        <translation>Es laufen gerade Vorgänge...</translation>
    </message>
    <message>
        <source>Some operation of Tarnwick Running...</source>
        <translation>Ein Vorgang von Tarnwick läuft gerade...</translation>
    </message>
    <message>
        <source>Some operation working...</source>
        <translation>Ein Vorgang ist in Arbeit...</translation>
    </message>
    <message>
        <source>Tarnwick working at this time</source>
        <translation>Tarnwick arbeitet gerade</translation>
    </message>
    <message>
        <source>Change drive in Browser mode.</source>
        <translation>Laufwerk im Dateimodus wechseln.</translation>
    </message>
    <message>
        <source>Progress meter</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <source>Current compression ratio of archive</source>
        <translation>Aktuelle Kompressionsrate des Archivs</translation>
    </message>
    <message>
        <source>Total/Done</source>
        <translation>Gesamt/Erledigt</translation>
    </message>
    <message>
        <source>Size of archive</source>
        <translation>Größe des Archivs</translation>
    </message>
    <message>
        <source>Progress time</source>
        <translation>Laufzeit</translation>
    </message>
    <message>
        <source>Number of skipped files during operation</source>
        <translation>Anzahl der beim Vorgang übersprungenen Dateien</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Skipped: 0</source>
        <translation>Übersprungen: 0</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Übersprungen: %1</translation>
    </message>
    <message>
        <source>%1 Kb </source>
        <translation>%1 KB </translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;New Archive</source>
        <translation>&amp;Neues Archiv</translation>
    </message>
    <message>
        <source>&amp;Open archive</source>
        <translation>Archiv ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;UnRar Archive</source>
        <translation>RAR-Archiv &amp;entpacken</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Invert Selection</source>
        <translation>Auswahl umkehren</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Action</source>
        <translation>&amp;Aktion</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <source>Add all files to archive [update+upgrade]</source>
        <translation>Alle Dateien zum Archiv hinzufügen [aktualisieren+ergänzen]</translation>
    </message>
    <message>
        <source>&amp;Extract..</source>
        <translation>&amp;Entpacken..</translation>
    </message>
    <message>
        <source>E&amp;xtract All...</source>
        <translation>Alles e&amp;ntpacken...</translation>
    </message>
    <message>
        <source>&amp;Rename file</source>
        <translation>&amp;Umbenennen</translation>
    </message>
    <message>
        <source>&amp;Delete...</source>
        <translation>&amp;Löschen...</translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation>&amp;Testen</translation>
    </message>
    <message>
        <source>Repa&amp;ir</source>
        <translation>&amp;Reparieren</translation>
    </message>
    <message>
        <source>&amp;Execute</source>
        <translation>&amp;Ausführen</translation>
    </message>
    <message>
        <source>&amp;Calculate</source>
        <translation>&amp;Berechnen</translation>
    </message>
    <message>
        <source>&amp;Make SFX File</source>
        <translation>&amp;SFX-Datei erstellen</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>A&amp;ktualisieren</translation>
    </message>
    <message>
        <source>&amp;Abort operation</source>
        <translation>Vorgang abbre&amp;chen</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>E&amp;igenschaften</translation>
    </message>
    <message>
        <source>&amp;Option</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>&amp;Enviroment...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Browser Mode</source>
        <translation>&amp;Dateimodus</translation>
    </message>
    <message>
        <source>Fav&amp;orites</source>
        <translation>&amp;Favoriten</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>WWW HomePage...</source>
        <translation>Homepage im Web...</translation>
    </message>
    <message>
        <source>&amp;About %1</source>
        <translation>&amp;Über %1</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>Extract to FloppyDrive</source>
        <translation>Auf Diskette entpacken</translation>
    </message>
    <message>
        <source>&amp;Extract to a specified folder</source>
        <translation>In einen bestimmten Ordner &amp;entpacken</translation>
    </message>
    <message>
        <source>&amp;Test file</source>
        <translation>Datei &amp;testen</translation>
    </message>
    <message>
        <source>&amp;View file</source>
        <translation>Datei an&amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Delete files</source>
        <translation>Dateien &amp;löschen</translation>
    </message>
    <message>
        <source>&amp;Convert archive to SFX</source>
        <translation>Archiv in SFX &amp;umwandeln</translation>
    </message>
    <message>
        <source>&amp;Show archive information</source>
        <translation>Archiv&amp;informationen anzeigen</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>&amp;Add files to archive</source>
        <translation>Dateien zum Archiv &amp;hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Repair damaged archive</source>
        <translation>Beschädigtes Archiv &amp;reparieren</translation>
    </message>
    <message>
        <source>&amp;Estimate compression</source>
        <translation>Kompr&amp;imierung schätzen</translation>
    </message>
    <message>
        <source>&amp;Create new folder</source>
        <translation>&amp;Neuen Ordner anlegen</translation>
    </message>
    <message>
        <source>&amp;Extract from selected archive</source>
        <translation>Aus gewähltem Archiv &amp;entpacken</translation>
    </message>
    <message>
        <source>&amp;Test selected archive</source>
        <translation>Gewähltes Archiv &amp;testen</translation>
    </message>
    <message>
        <source>&amp;View as</source>
        <translation>An&amp;sicht</translation>
    </message>
    <message>
        <source>&amp;List view</source>
        <translation>&amp;Liste</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>&amp;Drive...</source>
        <translation>&amp;Laufwerk...</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>You cannot try delete / add / rename / sfx operation with splitted archive!</source>
        <translation>Löschen, Hinzufügen, Umbenennen und SFX sind bei einem geteilten Archiv nicht möglich!</translation>
    </message>
    <message>
        <source>This file is part of a multidisk zip file. Please insert the last disk of the set.</source>
        <translation>Diese Datei gehört zu einem ZIP-Archiv über mehrere Datenträger. Bitte legen Sie den letzten Datenträger ein.</translation>
    </message>
    <message>
        <source>Please insert disk #%1.</source>
        <translation>Bitte legen Sie Datenträger Nr. %1 ein.</translation>
    </message>
    <message>
        <source>Type a correct password</source>
        <translation>Richtiges Kennwort eingeben</translation>
    </message>
    <message>
        <source>Here:</source>
        <translation>Hier:</translation>
    </message>
    <message>
        <source>Private Password</source>
        <translation>Privates Kennwort</translation>
    </message>
</context>
<context>
    <name>TForm10</name>
    <message>
        <source>A temporary file is useful in order to help keep the zip file currently 
being written to in a consistent state in the event that the current 
operation fails, is abnormally aborted, or a system crash occurs.
A temporary file is also useful when writing to zip files located on 
write-once media (CD-WORM) or across a network because the
zip file is created in the temporary file (usually on a local drive) and
written to the destination drive or network location only when the 
zipping operation is complete. A temporary file also speeds up the
zipping operation when creating spanned zip files.</source>
        <translation>Eine temporäre Datei hilft, die gerade geschriebene ZIP-Datei in einem 
stimmigen Zustand zu halten, falls der laufende Vorgang fehlschlägt, 
unerwartet abgebrochen wird oder das System abstürzt.
Eine temporäre Datei ist auch nützlich beim Schreiben von ZIP-Dateien auf 
einmal beschreibbaren Medien (CD-WORM) oder über ein Netzwerk, denn die
ZIP-Datei entsteht in der temporären Datei (meist auf einem lokalen Laufwerk) und
wird erst auf das Ziellaufwerk oder den Netzwerkort geschrieben, wenn der 
Packvorgang abgeschlossen ist. Eine temporäre Datei beschleunigt auch den
Packvorgang beim Erstellen von ZIP-Dateien über mehrere Datenträger.</translation>
    </message>
    <message>
        <source>Configure</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Zip</source>
        <translation>Packen</translation>
    </message>
    <message>
        <source>Unzip</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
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
        <source>Zip opened files</source>
        <translation>Geöffnete Dateien packen</translation>
    </message>
    <message>
        <source>Try zip files opened by another program</source>
        <translation>Auch Dateien packen, die ein anderes Programm geöffnet hat</translation>
    </message>
    <message>
        <source>Usetempfile</source>
        <translation>Temporäre Datei verwenden</translation>
    </message>
    <message>
        <source>StorePath</source>
        <translation>Pfad speichern</translation>
    </message>
    <message>
        <source>Store files with full path</source>
        <translation>Dateien mit vollständigem Pfad speichern</translation>
    </message>
    <message>
        <source>Advanced swich to optimize compression
in excelent archive software.</source>
        <translation>Erweiterte Schalter zur Optimierung der Komprimierung
in einem hervorragenden Archivprogramm.</translation>
    </message>
    <message>
        <source> Advanced </source>
        <translation> Erweitert </translation>
    </message>
    <message>
        <source>Store NT Attributes</source>
        <translation>NT-Attribute speichern</translation>
    </message>
    <message>
        <source>Store/Retrieve the Windows NT file security information header.</source>
        <translation>Den Kopf mit den Sicherheitsinformationen von Windows NT speichern/wiederherstellen.</translation>
    </message>
    <message>
        <source>Store Unicode Attributes</source>
        <translation>Unicode-Attribute speichern</translation>
    </message>
    <message>
        <source>File Time Stamp</source>
        <translation>Zeitstempel der Datei</translation>
    </message>
    <message>
        <source>Extra File Stamp</source>
        <translation>Zusätzlicher Zeitstempel</translation>
    </message>
    <message>
        <source>When files are Zipped to archive, archive store additional
atributes. You can select attribute to store it.</source>
        <translation>Beim Packen speichert das Archiv zusätzliche Attribute der
Dateien. Wählen Sie, welche Attribute gespeichert werden.</translation>
    </message>
    <message>
        <source>Store Attribute</source>
        <translation>Attribute speichern</translation>
    </message>
    <message>
        <source>Compression method is variable to point on compression 
algorimus. Max is best, store only store uncompressed file.</source>
        <translation>Die Komprimierungsmethode wählt den Algorithmus der 
Komprimierung. Max ist am besten, Speichern legt Dateien unkomprimiert ab.</translation>
    </message>
    <message>
        <source>Max                  Normal                  UltraFast                 Store</source>
        <translation>Max                  Normal                  Sehr schnell          Speichern</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Methode</translation>
    </message>
    <message>
        <source>Skip if Existing</source>
        <translation>Überspringen, wenn vorhanden</translation>
    </message>
    <message>
        <source>Skip if not existing</source>
        <translation>Überspringen, wenn nicht vorhanden</translation>
    </message>
    <message>
        <source>Skip if Older Date</source>
        <translation>Überspringen, wenn älteres Datum</translation>
    </message>
    <message>
        <source>Skip if Older Version</source>
        <translation>Überspringen, wenn ältere Version</translation>
    </message>
    <message>
        <source>This is parameters to specify how program answer,
when detect file in target path.</source>
        <translation>Diese Einstellungen legen fest, wie das Programm reagiert,
wenn eine Datei im Zielpfad schon vorhanden ist.</translation>
    </message>
    <message>
        <source> In Action </source>
        <translation> Vorgehen </translation>
    </message>
    <message>
        <source>System temporary folder. Only for information.</source>
        <translation>Temporärer Ordner des Systems. Nur zur Information.</translation>
    </message>
    <message>
        <source>Temporary folder</source>
        <translation>Temporärer Ordner</translation>
    </message>
    <message>
        <source>Automatic detect output media like a CDRW,ZIP, JAZZ or FDD.</source>
        <translation>Ausgabemedium wie CD-RW, ZIP, JAZ oder Diskette automatisch erkennen.</translation>
    </message>
    <message>
        <source>Splitting Archive</source>
        <translation>Archiv teilen</translation>
    </message>
    <message>
        <source> to &quot;%1&quot;</source>
        <translation> unter „%1“</translation>
    </message>
    <message>
        <source>The settings could not be saved%1.
%2
They stay in force until the program ends.</source>
        <translation>Die Einstellungen konnten nicht%1 gespeichert werden.
%2
Sie gelten weiter, bis das Programm endet.</translation>
    </message>
</context>
<context>
    <name>TForm12</name>
    <message>
        <source>Archive information</source>
        <translation>Archivinformationen</translation>
    </message>
    <message>
        <source>Filename:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Packed:</source>
        <translation>Gepackt:</translation>
    </message>
    <message>
        <source>Contains:</source>
        <translation>Enthält:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>Splitted:</source>
        <translation>Geteilt:</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source> bytes</source>
        <translation> Bytes</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>Super</source>
        <translation>Super</translation>
    </message>
    <message>
        <source>Very high</source>
        <translation>Sehr hoch</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Better</source>
        <translation>Besser</translation>
    </message>
    <message>
        <source>Normal </source>
        <translation>Normal </translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Schnell</translation>
    </message>
    <message>
        <source>Very fast</source>
        <translation>Sehr schnell</translation>
    </message>
    <message>
        <source>Ultra fast</source>
        <translation>Ultraschnell</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>Change Drive</source>
        <translation>Laufwerk wechseln</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Attr</source>
        <translation>Attr</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>Maske</translation>
    </message>
    <message>
        <source>Compression ratio</source>
        <translation>Kompressionsrate</translation>
    </message>
    <message>
        <source>Compression Methode</source>
        <translation>Komprimierungsmethode</translation>
    </message>
    <message>
        <source>size in kB</source>
        <translation>Größe in kB</translation>
    </message>
    <message>
        <source>Minimal size of file</source>
        <translation>Mindestgröße der Datei</translation>
    </message>
    <message>
        <source>0 for all files</source>
        <translation>0 für alle Dateien</translation>
    </message>
    <message>
        <source>Maximal size of file</source>
        <translation>Höchstgröße der Datei</translation>
    </message>
    <message>
        <source>Minimal Date file</source>
        <translation>Frühestes Dateidatum</translation>
    </message>
    <message>
        <source>Maximum Date file</source>
        <translation>Spätestes Dateidatum</translation>
    </message>
    <message>
        <source>Type password here</source>
        <translation>Kennwort hier eingeben</translation>
    </message>
    <message>
        <source>Password for archive</source>
        <translation>Kennwort für das Archiv</translation>
    </message>
    <message>
        <source>DON&apos;T compress this files:</source>
        <translation>Diese Dateien NICHT packen:</translation>
    </message>
    <message>
        <source>Hidden files</source>
        <translation>Versteckte Dateien</translation>
    </message>
    <message>
        <source>Compressed</source>
        <translation>Komprimierte</translation>
    </message>
    <message>
        <source>System files</source>
        <translation>Systemdateien</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Schreibgeschützte</translation>
    </message>
    <message>
        <source>Volume label</source>
        <translation>Datenträgername</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>&amp;Add + replace</source>
        <translation>Hinzufügen + &amp;ersetzen</translation>
    </message>
    <message>
        <source>Add &amp;new files</source>
        <translation>&amp;Neue Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Update &amp;files </source>
        <translation>Dateien a&amp;ktualisieren </translation>
    </message>
    <message>
        <source>Custom or automatic splitting</source>
        <translation>Eigene oder automatische Teilung</translation>
    </message>
    <message>
        <source>Custom split </source>
        <translation>Eigene Teilung </translation>
    </message>
    <message>
        <source>size in kByes</source>
        <translation>Größe in kBytes</translation>
    </message>
    <message>
        <source>kBytes</source>
        <translation>kBytes</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Searching....</source>
        <translation>Suche läuft....</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>Delete selected files ?</source>
        <translation>Ausgewählte Dateien löschen?</translation>
    </message>
    <message>
        <source>Deleting files...</source>
        <translation>Dateien werden gelöscht...</translation>
    </message>
    <message>
        <source>Delete files</source>
        <translation>Dateien löschen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TForm5</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Archive compression utility for ZIP and RAR archives</source>
        <translation>Packprogramm für ZIP- und RAR-Archive</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TForm6</name>
    <message>
        <source>UnZip</source>
        <translation>Entpacken</translation>
    </message>
    <message>
        <source>UnZip to path:</source>
        <translation>Entpacken nach:</translation>
    </message>
    <message>
        <source>Change Drive</source>
        <translation>Laufwerk wechseln</translation>
    </message>
    <message>
        <source>size in kB</source>
        <translation>Größe in kB</translation>
    </message>
    <message>
        <source>Min size of files</source>
        <translation>Mindestgröße der Dateien</translation>
    </message>
    <message>
        <source>0 for all files</source>
        <translation>0 für alle Dateien</translation>
    </message>
    <message>
        <source>Max size of files</source>
        <translation>Höchstgröße der Dateien</translation>
    </message>
    <message>
        <source>Minimal Date</source>
        <translation>Frühestes Datum</translation>
    </message>
    <message>
        <source>Maximum Date</source>
        <translation>Spätestes Datum</translation>
    </message>
    <message>
        <source>SkipIfE&amp;xisting</source>
        <translation>&amp;Vorhandene überspringen</translation>
    </message>
    <message>
        <source>SkipIfN&amp;otExisting</source>
        <translation>&amp;Nicht vorhandene überspringen</translation>
    </message>
    <message>
        <source>SkipIfOlder&amp;Version</source>
        <translation>Ältere Versi&amp;on überspringen</translation>
    </message>
    <message>
        <source>SkipIfOlder&amp;Date</source>
        <translation>Älteres &amp;Datum überspringen</translation>
    </message>
    <message>
        <source>&amp;Abort</source>
        <translation>A&amp;bbrechen</translation>
    </message>
    <message>
        <source>&amp;UnZip</source>
        <translation>&amp;Entpacken</translation>
    </message>
    <message>
        <source>Searching....</source>
        <translation>Suche läuft....</translation>
    </message>
    <message>
        <source>Some operation running...</source>
        <translation>Ein Vorgang läuft gerade...</translation>
    </message>
    <message>
        <source>Please specify directory to UnZip</source>
        <translation>Bitte den Ordner zum Entpacken angeben</translation>
    </message>
</context>
<context>
    <name>TForm7</name>
    <message>
        <source>The Tarnwick 1.0 Self-Extractor</source>
        <translation>Der Selbstentpacker von Tarnwick 1.0</translation>
    </message>
    <message>
        <source>Welcome to the Tarnwick 1.0 Self-Extractor. 
This program will unzip some files onto your system.</source>
        <translation>Willkommen beim Selbstentpacker von Tarnwick 1.0. 
Dieses Programm entpackt einige Dateien auf Ihr System.</translation>
    </message>
    <message>
        <source>All files were succesfully unzipped.</source>
        <translation>Alle Dateien wurden erfolgreich entpackt.</translation>
    </message>
    <message>
        <source>SFX Extractor </source>
        <translation>Selbstentpacker </translation>
    </message>
    <message>
        <source>Create quick self-extracting ZIP file</source>
        <translation>Schnell ein selbstentpackendes ZIP-Archiv erstellen</translation>
    </message>
    <message>
        <source>Type of self-extracting file:</source>
        <translation>Art des Selbstentpackers:</translation>
    </message>
    <message>
        <source>16 bit Self-extracing</source>
        <translation>16-Bit-Selbstentpacker</translation>
    </message>
    <message>
        <source>32 bit Self-extracing</source>
        <translation>32-Bit-Selbstentpacker</translation>
    </message>
    <message>
        <source>Strings and messagess</source>
        <translation>Texte und Meldungen</translation>
    </message>
    <message>
        <source>Self-extracting zip file&apos;s title:</source>
        <translation>Titel des Selbstentpackers:</translation>
    </message>
    <message>
        <source>Introduction message:</source>
        <translation>Begrüßungstext:</translation>
    </message>
    <message>
        <source>Success message:</source>
        <translation>Erfolgsmeldung:</translation>
    </message>
    <message>
        <source>Unzip to directory:</source>
        <translation>Entpacken in den Ordner:</translation>
    </message>
    <message>
        <source>Output Archive:</source>
        <translation>Ausgabearchiv:</translation>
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
        <source>SFX Module not found. Please put SFX32.BIN to Tarnwick Folder</source>
        <translation>SFX-Modul nicht gefunden. Bitte legen Sie SFX32.BIN in den Ordner von Tarnwick</translation>
    </message>
    <message>
        <source>SFX Module not found. Please put SFX16.BIN to Tarnwick Folder</source>
        <translation>SFX-Modul nicht gefunden. Bitte legen Sie SFX16.BIN in den Ordner von Tarnwick</translation>
    </message>
    <message>
        <source>Output archive not defined...</source>
        <translation>Kein Ausgabearchiv angegeben...</translation>
    </message>
</context>
<context>
    <name>TForm8</name>
    <message>
        <source>Renaming...</source>
        <translation>Umbenennen...</translation>
    </message>
    <message>
        <source>Please wait, renaming file in archive...</source>
        <translation>Bitte warten, die Datei im Archiv wird umbenannt...</translation>
    </message>
</context>
<context>
    <name>TForm9</name>
    <message>
        <source>Calculate size of archive</source>
        <translation>Archivgröße berechnen</translation>
    </message>
    <message>
        <source>Throuput:</source>
        <translation>Durchsatz:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Datum:</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>Dateien:</translation>
    </message>
    <message>
        <source>Ratio:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>Out size:</source>
        <translation>Ergebnis:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>calculation</source>
        <translation>Berechnung</translation>
    </message>
    <message>
        <source> kB [of actual file]</source>
        <translation> kB [der aktuellen Datei]</translation>
    </message>
    <message>
        <source> [of actual file]</source>
        <translation> [der aktuellen Datei]</translation>
    </message>
    <message>
        <source> kB</source>
        <translation> kB</translation>
    </message>
    <message>
        <source> kb [ </source>
        <translation> kB [ </translation>
    </message>
    <message>
        <source> bytes]</source>
        <translation> Bytes]</translation>
    </message>
</context>
<context>
    <name>TemporaryFolder</name>
    <message>
        <source>Cannot create the temporary folder %1: %2</source>
        <translation>Der temporäre Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Cannot read the temporary folder %1: %2</source>
        <translation>Der temporäre Ordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>The temporary folder %1 is a symbolic link; it is not used.</source>
        <translation>Der temporäre Ordner %1 ist eine symbolische Verknüpfung; er wird nicht verwendet.</translation>
    </message>
    <message>
        <source>The temporary folder %1 is not a folder.</source>
        <translation>Der temporäre Ordner %1 ist kein Ordner.</translation>
    </message>
    <message>
        <source>Cannot open the temporary folder %1: %2</source>
        <translation>Der temporäre Ordner %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The temporary folder %1 belongs to another user; it is not used.</source>
        <translation>Der temporäre Ordner %1 gehört einem anderen Benutzer; er wird nicht verwendet.</translation>
    </message>
    <message>
        <source>Cannot make the temporary folder %1 private: %2</source>
        <translation>Der temporäre Ordner %1 kann nicht privat gemacht werden: %2</translation>
    </message>
</context>
<context>
    <name>TestRepair</name>
    <message>
        <source>Archive repaired...</source>
        <translation>Archiv repariert...</translation>
    </message>
    <message>
        <source>Archive partly repaired. %1</source>
        <translation>Archiv teilweise repariert. %1</translation>
    </message>
    <message>
        <source>Unsuccessful. Error # %1</source>
        <translation>Nicht erfolgreich. Fehler Nr. %1</translation>
    </message>
    <message>
        <source>Please, open archive first.</source>
        <translation>Bitte zuerst ein Archiv öffnen.</translation>
    </message>
    <message>
        <source>Select Archive to Repair</source>
        <translation>Zu reparierendes Archiv wählen</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archiv</translation>
    </message>
    <message>
        <source>Repaired file Saved As</source>
        <translation>Reparierte Datei speichern unter</translation>
    </message>
    <message>
        <source>Standard ZIP Archive</source>
        <translation>Standard-ZIP-Archiv</translation>
    </message>
    <message>
        <source>The repaired copy cannot be saved over the damaged archive itself. Please choose another file name.</source>
        <translation>Die reparierte Kopie kann nicht über das beschädigte Archiv selbst gespeichert werden. Bitte wählen Sie einen anderen Dateinamen.</translation>
    </message>
</context>
<context>
    <name>ZipEngine</name>
    <message>
        <source>Waiting until another program has finished writing </source>
        <translation>Warten, bis ein anderes Programm fertig geschrieben hat: </translation>
    </message>
    <message>
        <source>The operation completed successfully.</source>
        <translation>Der Vorgang wurde erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>The operation completed; some files were skipped.</source>
        <translation>Der Vorgang wurde abgeschlossen; einige Dateien wurden übersprungen.</translation>
    </message>
    <message>
        <source>Nothing needed doing: every file was skipped by the skip options.</source>
        <translation>Es war nichts zu tun: Alle Dateien wurden durch die Überspringen-Optionen ausgelassen.</translation>
    </message>
    <message>
        <source>This is not possible on an archive split over several disks.</source>
        <translation>Bei einem über mehrere Datenträger geteilten Archiv ist das nicht möglich.</translation>
    </message>
    <message>
        <source>The engine is busy with another operation.</source>
        <translation>Die ZIP-Engine ist mit einem anderen Vorgang beschäftigt.</translation>
    </message>
    <message>
        <source>An engine setting has a value that is not allowed.</source>
        <translation>Eine Einstellung der ZIP-Engine hat einen unzulässigen Wert.</translation>
    </message>
    <message>
        <source>No archive name was given.</source>
        <translation>Es wurde kein Archivname angegeben.</translation>
    </message>
    <message>
        <source>The archive was not found.</source>
        <translation>Das Archiv wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The file is not a ZIP archive.</source>
        <translation>Die Datei ist kein ZIP-Archiv.</translation>
    </message>
    <message>
        <source>The archive is damaged.</source>
        <translation>Das Archiv ist beschädigt.</translation>
    </message>
    <message>
        <source>A file in the archive is damaged (CRC or data error).</source>
        <translation>Eine Datei im Archiv ist beschädigt (CRC- oder Datenfehler).</translation>
    </message>
    <message>
        <source>A file uses a compression or encryption method that is not supported.</source>
        <translation>Eine Datei verwendet eine nicht unterstützte Komprimierungs- oder Verschlüsselungsmethode.</translation>
    </message>
    <message>
        <source>A disk or segment of the split archive is missing.</source>
        <translation>Ein Datenträger oder Teil des geteilten Archivs fehlt.</translation>
    </message>
    <message>
        <source>The password is wrong, or no password was given.</source>
        <translation>Das Kennwort ist falsch, oder es wurde keines angegeben.</translation>
    </message>
    <message>
        <source>The operation was aborted.</source>
        <translation>Der Vorgang wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Nothing to do: no files were specified.</source>
        <translation>Nichts zu tun: Es wurden keine Dateien angegeben.</translation>
    </message>
    <message>
        <source>Nothing to do: no file matches the names and filters given.</source>
        <translation>Nichts zu tun: Keine Datei passt zu den angegebenen Namen und Filtern.</translation>
    </message>
    <message>
        <source>A file could not be opened for reading.</source>
        <translation>Eine Datei konnte nicht zum Lesen geöffnet werden.</translation>
    </message>
    <message>
        <source>A file could not be read.</source>
        <translation>Eine Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>A file could not be created or written.</source>
        <translation>Eine Datei konnte nicht angelegt oder geschrieben werden.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The archive could not be written; the old archive is unchanged.</source>
        <translation>Das Archiv konnte nicht geschrieben werden; das alte Archiv ist unverändert.</translation>
    </message>
    <message>
        <source>The target folder is not given or does not exist.</source>
        <translation>Der Zielordner ist nicht angegeben oder existiert nicht.</translation>
    </message>
    <message>
        <source>An entry would be written outside the target folder; it was not extracted.</source>
        <translation>Ein Eintrag würde außerhalb des Zielordners geschrieben; er wurde nicht entpackt.</translation>
    </message>
    <message>
        <source>The self-extractor module is missing or cannot be read.</source>
        <translation>Das Selbstentpacker-Modul fehlt oder kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The destination is the archive itself.</source>
        <translation>Das Ziel ist das Archiv selbst.</translation>
    </message>
    <message>
        <source>Two files would be stored under the same name; the later ones were left out.</source>
        <translation>Zwei Dateien würden unter demselben Namen gespeichert; die späteren wurden ausgelassen.</translation>
    </message>
    <message>
        <source>A file of that name already exists where a folder is needed; the entry was not extracted.</source>
        <translation>Wo ein Ordner nötig ist, gibt es bereits eine Datei dieses Namens; der Eintrag wurde nicht entpackt.</translation>
    </message>
    <message>
        <source>Some files were left out: pipes, sockets and devices cannot be stored.</source>
        <translation>Einige Dateien wurden ausgelassen: Pipes, Sockets und Geräte können nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>The new archive could not be written; no archive was created.</source>
        <translation>Das neue Archiv konnte nicht geschrieben werden; es wurde kein Archiv erstellt.</translation>
    </message>
    <message>
        <source>Another program wrote the archive at the same time; this change was not saved and the other program&apos;s archive was kept.</source>
        <translation>Ein anderes Programm hat gleichzeitig in das Archiv geschrieben; diese Änderung wurde nicht gespeichert und das Archiv des anderen Programms behalten.</translation>
    </message>
    <message>
        <source>Another program is writing the archive right now; it was not changed.</source>
        <translation>Ein anderes Programm schreibt gerade in das Archiv; es wurde nicht geändert.</translation>
    </message>
    <message>
        <source>The archive has a program or other data in front of it; it cannot be changed in place.</source>
        <translation>Vor dem Archiv steht ein Programm oder andere Daten; es kann nicht direkt geändert werden.</translation>
    </message>
    <message>
        <source>The entry is a folder; only files can be renamed.</source>
        <translation>Der Eintrag ist ein Ordner; nur Dateien können umbenannt werden.</translation>
    </message>
    <message>
        <source>The new name is already used in the archive; nothing was changed.</source>
        <translation>Der neue Name ist im Archiv bereits vergeben; es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>A repaired copy was written, but damaged files were left out.</source>
        <translation>Eine reparierte Kopie wurde geschrieben, beschädigte Dateien wurden jedoch ausgelassen.</translation>
    </message>
    <message>
        <source>Internal error or not enough memory.</source>
        <translation>Interner Fehler oder zu wenig Speicher.</translation>
    </message>
    <message>
        <source>Unknown error (code %1).</source>
        <translation>Unbekannter Fehler (Code %1).</translation>
    </message>
    <message>
        <source>The archive&apos;s list of files is encrypted; archives with encrypted file names cannot be read.</source>
        <translation>Die Dateiliste des Archivs ist verschlüsselt; Archive mit verschlüsselten Dateinamen können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The second line of a failure: the file, then the system&apos;s reason.</extracomment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>tarnwick::ArchiveModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size </source>
        <translation>Größe </translation>
    </message>
    <message>
        <source>Packed </source>
        <translation>Gepackt </translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Last Accessed</source>
        <translation>Letzter Zugriff</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>Disk</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
</context>
<context>
    <name>tarnwick::BrowserCommands</name>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
    <message>
        <source>Type new directory</source>
        <translation>Name des neuen Ordners eingeben</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
</context>
<context>
    <name>tarnwick::BrowserView</name>
    <message>
        <source>Browser mode</source>
        <translation>Dateimodus</translation>
    </message>
</context>
<context>
    <name>tarnwick::FolderListModel</name>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source> Kb</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>Floppy drive</source>
        <translation>Diskettenlaufwerk</translation>
    </message>
    <message>
        <source>Hard drive</source>
        <translation>Festplatte</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Netzwerk</translation>
    </message>
    <message>
        <source>CDROM</source>
        <translation>CD-ROM</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Attr</source>
        <translation>Attr</translation>
    </message>
    <message>
        <source>Extens</source>
        <translation>Endung</translation>
    </message>
</context>
<context>
    <name>tarnwick::TBookmarks</name>
    <message>
        <source>Add the current file to the bookmarks.</source>
        <translation>Die aktuelle Datei zu den Favoriten hinzufügen.</translation>
    </message>
    <message>
        <source>Add the current directory to the bookmarks.</source>
        <translation>Den aktuellen Ordner zu den Favoriten hinzufügen.</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>Delete a bookmark</source>
        <translation>Einen Favoriten löschen</translation>
    </message>
</context>
<context>
    <name>tarnwick::TRAR</name>
    <message>
        <source>End of archive</source>
        <translation>Ende des Archivs</translation>
    </message>
    <message>
        <source>Not enough memory to initialize data structures</source>
        <translation>Nicht genug Speicher zum Anlegen der Datenstrukturen</translation>
    </message>
    <message>
        <source>CRC error, data damaged</source>
        <translation>CRC-Fehler, Daten beschädigt</translation>
    </message>
    <message>
        <source>File is not valid RAR archive</source>
        <translation>Die Datei ist kein gültiges RAR-Archiv</translation>
    </message>
    <message>
        <source>Unknown comment format</source>
        <translation>Unbekanntes Kommentarformat</translation>
    </message>
    <message>
        <source>File open error</source>
        <translation>Fehler beim Öffnen der Datei</translation>
    </message>
    <message>
        <source>File create error</source>
        <translation>Fehler beim Anlegen der Datei</translation>
    </message>
    <message>
        <source>File close error</source>
        <translation>Fehler beim Schließen der Datei</translation>
    </message>
    <message>
        <source>Read error</source>
        <translation>Lesefehler</translation>
    </message>
    <message>
        <source>Write error</source>
        <translation>Schreibfehler</translation>
    </message>
    <message>
        <source>Buffer is too small for comment</source>
        <translation>Der Puffer ist zu klein für den Kommentar</translation>
    </message>
    <message>
        <source>UNRAR.dll not found</source>
        <translation>UNRAR.dll nicht gefunden</translation>
    </message>
    <message>
        <source>The operation was aborted.</source>
        <translation>Der Vorgang wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
</TS>
