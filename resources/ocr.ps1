# Vemra 글자 인식 도우미 (Windows OCR)
# 사용법: 한 줄에 이미지 경로 하나를 보내면 인식한 단어를 JSON 한 줄로 돌려줍니다. 빈 줄을 보내면 끝납니다.
$ErrorActionPreference = 'Stop'
$utf8 = New-Object System.Text.UTF8Encoding $false
[Console]::OutputEncoding = $utf8
[Console]::InputEncoding = $utf8

Add-Type -AssemblyName System.Runtime.WindowsRuntime
$null = [Windows.Storage.StorageFile, Windows.Storage, ContentType = WindowsRuntime]
$null = [Windows.Media.Ocr.OcrEngine, Windows.Foundation, ContentType = WindowsRuntime]
$null = [Windows.Graphics.Imaging.BitmapDecoder, Windows.Graphics, ContentType = WindowsRuntime]
$null = [Windows.Graphics.Imaging.SoftwareBitmap, Windows.Graphics, ContentType = WindowsRuntime]
$null = [Windows.Globalization.Language, Windows.Globalization, ContentType = WindowsRuntime]
$null = [Windows.Storage.Streams.IRandomAccessStream, Windows.Storage.Streams, ContentType = WindowsRuntime]

# Waits for an asynchronous runtime operation and returns its result.
$asTask = ([System.WindowsRuntimeSystemExtensions].GetMethods() | Where-Object {
        $_.Name -eq 'AsTask' -and $_.GetParameters().Count -eq 1 -and
        $_.GetParameters()[0].ParameterType.Name -eq 'IAsyncOperation`1'
    })[0]
function Await($op, [Type]$type) {
    $task = $asTask.MakeGenericMethod($type).Invoke($null, @($op))
    $task.Wait() | Out-Null
    return $task.Result
}

# JSON strings: quotes and backslashes escaped, control characters as \u00XX.
function Esc([string]$s) {
    $b = New-Object System.Text.StringBuilder
    foreach ($c in $s.ToCharArray()) {
        if ($c -eq '"') { [void]$b.Append('\"') }
        elseif ($c -eq '\') { [void]$b.Append('\\') }
        elseif ([int]$c -lt 32) { [void]$b.Append(('\u{0:x4}' -f [int]$c)) }
        else { [void]$b.Append($c) }
    }
    return $b.ToString()
}

function Say([string]$line) {
    [Console]::Out.Write($line + "`n")
    [Console]::Out.Flush()
}

$engine = $null
try { $engine = [Windows.Media.Ocr.OcrEngine]::TryCreateFromLanguage([Windows.Globalization.Language]::new('ko')) } catch { }
if ($null -eq $engine) { $engine = [Windows.Media.Ocr.OcrEngine]::TryCreateFromUserProfileLanguages() }
if ($null -eq $engine) {
    Say '{"error":"no-engine"}'
    exit 1
}
Say ('{"ready":true,"max":' + [Windows.Media.Ocr.OcrEngine]::MaxImageDimension + ',"lang":"' + (Esc $engine.RecognizerLanguage.LanguageTag) + '"}')

while ($true) {
    $line = [Console]::In.ReadLine()
    if ($null -eq $line) { break }
    $path = $line.Trim([char]0xFEFF).Trim()
    if ($path.Length -eq 0) { break }
    try {
        $file = Await ([Windows.Storage.StorageFile]::GetFileFromPathAsync($path)) ([Windows.Storage.StorageFile])
        $stream = Await ($file.OpenAsync([Windows.Storage.FileAccessMode]::Read)) ([Windows.Storage.Streams.IRandomAccessStream])
        $decoder = Await ([Windows.Graphics.Imaging.BitmapDecoder]::CreateAsync($stream)) ([Windows.Graphics.Imaging.BitmapDecoder])
        $bitmap = Await ($decoder.GetSoftwareBitmapAsync()) ([Windows.Graphics.Imaging.SoftwareBitmap])
        $result = Await ($engine.RecognizeAsync($bitmap)) ([Windows.Media.Ocr.OcrResult])
        $lines = @()
        foreach ($l in $result.Lines) {
            $words = @()
            foreach ($w in $l.Words) {
                $r = $w.BoundingRect
                $words += ('{"t":"' + (Esc $w.Text) + '","x":' + [int]$r.X + ',"y":' + [int]$r.Y +
                    ',"w":' + [int]$r.Width + ',"h":' + [int]$r.Height + '}')
            }
            $lines += ('[' + ($words -join ',') + ']')
        }
        $stream.Dispose()
        Say ('{"lines":[' + ($lines -join ',') + ']}')
    } catch {
        Say ('{"error":"' + (Esc $_.Exception.Message) + '"}')
    }
}
