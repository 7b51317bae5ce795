import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { getLibrary } from '../../native';
import { useDownloads } from '../../features/downloads/useDownloads';
import { useToast } from '../toast/useToast';
import { LibraryContext } from './LibraryContext';
import { parseLibrary } from './parseLibrary';
import type { DownloadEntry, Library, LibraryState } from './types';
import { useFolderValidity } from './useFolderValidity';

export interface LibraryProviderProps {
  children?: ReactNode;
}

export function LibraryProvider({ children }: LibraryProviderProps) {
  const { setToastMessage } = useToast();
  const [library, setLibrary] = useState<Library>({});
  const [libraryLoaded, setLibraryLoaded] = useState(false);

  const Refresh = useCallback(() => {
    getLibrary()
      .then((text) => {
        setLibrary(parseLibrary(text));
        setLibraryLoaded(true);
      })
      .catch((error: unknown) => console.error('Library load failed:', error));
  }, []);

  useEffect(() => Refresh(), [Refresh]);

  const { isValid: IsValid, folderMissing: FolderMissing } = useFolderValidity(library);
  const { downloads, start, repair, pause, resume, cancel } = useDownloads({
    notify: setToastMessage,
    reloadLibrary: Refresh,
  });
  // The cards' entries keep their identity from step to step; only the map is new.
  const downloading = useMemo(
    () => Object.fromEntries(Object.entries(downloads).map(([id, download]) => [id, download.entry])),
    [downloads],
  ) as Record<string, DownloadEntry>;

  const state = useMemo<LibraryState>(
    () => ({
      library,
      libraryLoaded,
      downloading,
      downloads,
      IsValid,
      FolderMissing,
      Refresh,
      AddProductWithCode: start,
      RepairProduct: repair,
      PauseDownload: pause,
      ResumeDownload: resume,
      CancelDownload: cancel,
    }),
    [library, libraryLoaded, downloading, downloads, IsValid, FolderMissing, Refresh, start, repair, pause, resume, cancel],
  );

  return <LibraryContext.Provider value={state}>{children}</LibraryContext.Provider>;
}
