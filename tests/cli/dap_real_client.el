;;; dap_real_client.el --- drives kolvane-run --dap from Emacs's dap-mode, headless  -*- lexical-binding: t -*-

;; Usage: emacs --batch -q -l dap_real_client.el KOLVANE_RUN FOLDER
;;
;; A debugging session as an editor user has it: a breakpoint set in the script's buffer, the
;; session started from a registered template, the stop read from the client's own state, the
;; locals through the client's requests, then a continue to the end of the run. Prints
;; "dap real client: ok" and exits 0, or prints what went wrong and exits 1.

(require 'dap-mode)
(require 'cl-lib)

(defvar kolvane-dap-binary (nth 0 command-line-args-left))
(defvar kolvane-dap-folder (nth 1 command-line-args-left))
(setq command-line-args-left nil)

(defconst kolvane-dap-script "function add(a, b) {
  var s = a + b;
  return s;
}
var total = add(2, 3);
lg(\"total is \" + IntToStr(total));
")
(defconst kolvane-dap-breakpoint-line 3)

;; Keep the client's files and windows out of the way: breakpoints are persisted into the test
;; folder and the output buffer is not popped up.
(setq dap-breakpoints-file (expand-file-name "breakpoints" kolvane-dap-folder)
      dap-auto-show-output nil
      dap-print-io (getenv "KOLVANE_DAP_TRACE")
      dap-inhibit-io nil)

;; The events the server sent, in order, as the client dispatched them.
(defvar kolvane-dap-events nil)
(advice-add 'dap--on-event :before
            (lambda (_session event)
              (push (cons (gethash "event" event) (gethash "body" event)) kolvane-dap-events)))

(defun kolvane-dap-fail (format-string &rest args)
  (error "%s" (apply #'format format-string args)))

(defun kolvane-dap-wait (what predicate &optional seconds)
  "Serve the session until PREDICATE holds; fail naming WHAT after SECONDS."
  (let ((deadline (+ (float-time) (or seconds 30))))
    (while (not (funcall predicate))
      (when (> (float-time) deadline)
        (kolvane-dap-fail "timed out waiting for %s; events so far: %S" what
                          (reverse (mapcar #'car kolvane-dap-events))))
      (accept-process-output nil 0.05))))

(defun kolvane-dap-check (what expected actual)
  (unless (equal expected actual)
    (kolvane-dap-fail "%s: expected %S, got %S" what expected actual)))

(defun kolvane-dap-event-body (name)
  (cdr (assoc name kolvane-dap-events)))

(defun kolvane-dap-run ()
  (let ((script (expand-file-name "main.kvn" kolvane-dap-folder)))
    (with-temp-file script (insert kolvane-dap-script))

    ;; The breakpoint, set the way the user sets it: in the visited file, on the line.
    (with-current-buffer (find-file-noselect script)
      (goto-char (point-min))
      (forward-line (1- kolvane-dap-breakpoint-line))
      (dap-breakpoint-add))

    (dap-register-debug-provider "kolvane" (lambda (conf) conf))
    (dap-register-debug-template "Kolvane Run"
                                 (list :type "kolvane"
                                       :request "launch"
                                       :dap-server-path (list kolvane-dap-binary "--dap")
                                       :program script))
    (dap-debug (copy-tree (cdr (assoc "Kolvane Run" dap-debug-template-configurations))))

    (let ((session (dap--cur-session)))
      (unless session (kolvane-dap-fail "the client started no session"))

      ;; The stop: the client asked for the stack itself and made its top frame active.
      (kolvane-dap-wait "the stop at the breakpoint"
                        (lambda () (or (dap--debug-session-active-frame session)
                                       (not (dap--session-running session)))))
      (unless (dap--session-running session)
        (kolvane-dap-fail "the session ended before stopping: %S"
                          (reverse (mapcar #'car kolvane-dap-events))))
      (kolvane-dap-check "stop reason" "breakpoint"
                         (gethash "reason" (kolvane-dap-event-body "stopped")))
      (let* ((frame (dap--debug-session-active-frame session))
             (thread-id (dap--debug-session-thread-id session))
             (frames (gethash thread-id (dap--debug-session-thread-stack-frames session))))
        (kolvane-dap-check "stopped frame"
                           (list "add" kolvane-dap-breakpoint-line script)
                           (list (gethash "name" frame) (gethash "line" frame)
                                 (dap--get-path-for-frame frame)))
        (kolvane-dap-check "frames" '(("add" . 3) ("(main)" . 5))
                           (mapcar (lambda (f) (cons (gethash "name" f) (gethash "line" f)))
                                   frames))

        ;; The function's locals, through the client's own requests.
        (let* ((scopes (gethash "scopes" (dap-request session "scopes"
                                                      :frameId (gethash "id" frame))))
               (locals (cl-find "Locals" scopes
                                :key (lambda (s) (gethash "name" s)) :test #'equal)))
          (unless locals (kolvane-dap-fail "no Locals scope in %S" scopes))
          (let ((variables (gethash "variables"
                                    (dap-request session "variables"
                                                 :variablesReference
                                                 (gethash "variablesReference" locals)))))
            (kolvane-dap-check "locals of add" '("2" "3" "5")
                               (mapcar (lambda (name)
                                         (let ((found (cl-find name variables
                                                               :key (lambda (v) (gethash "name" v))
                                                               :test #'equal)))
                                           (and found (gethash "value" found))))
                                       '("a" "b" "s")))))
        (kolvane-dap-check "evaluate in the frame" "6"
                           (gethash "result" (dap-request session "evaluate"
                                                          :expression "a * b"
                                                          :frameId (gethash "id" frame))))

        ;; To the end of the run.
        (dap-continue session thread-id))
      ;; The client ends the session on the exited event and closes the server's pipes then,
      ;; so the terminated event right behind it may or may not be read: the exited event and
      ;; the client's own state are what is checked.
      (kolvane-dap-wait "the end of the session"
                        (lambda () (not (dap--session-running session))))
      (unless (assoc "exited" kolvane-dap-events)
        (kolvane-dap-fail "the session ended without an exited event: %S"
                          (reverse (mapcar #'car kolvane-dap-events))))
      (kolvane-dap-check "exit code" 0 (gethash "exitCode" (kolvane-dap-event-body "exited")))
      (kolvane-dap-check "session state" 'terminated (dap--debug-session-state session))
      (kolvane-dap-check "output shown by the client" "total is 5\n"
                         (with-current-buffer (dap--debug-session-output-buffer session)
                           (buffer-substring-no-properties (point-min) (point-max)))))))

(condition-case failure
    (progn
      (unless (and kolvane-dap-binary kolvane-dap-folder)
        (kolvane-dap-fail "usage: emacs --batch -q -l dap_real_client.el KOLVANE_RUN FOLDER"))
      (kolvane-dap-run)
      (message "dap real client: ok")
      (kill-emacs 0))
  (error
   (message "dap real client: FAILED: %s" (error-message-string failure))
   (kill-emacs 1)))
