@echo off
rem A stand-in for an application that ships VelmoraUpdater: it tells its version.
set VERSION=@VERSION@
if "%~1"=="--version" (
  echo demo-app version %VERSION%
  exit /b 0
)
echo %DATE% %TIME% demo-app version %VERSION% started>>"%~dp0demo-app.log"
